#include "crypto/keccak256.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hex.h"

namespace tolvane {
namespace {

std::string digest_hex(const std::vector<uint8_t>& message) {
  uint8_t digest[32];
  keccak256(message, digest);
  return hex_string(digest);
}

// Message byte i is (7i + 1) mod 256, so that a lane read in the wrong byte
// order or a block boundary off by one changes the digest.
std::vector<uint8_t> patterned(size_t length) {
  std::vector<uint8_t> message(length);
  for (size_t i = 0; i < length; ++i) message[i] = static_cast<uint8_t>(i * 7 + 1);
  return message;
}

TEST(Keccak256, KnownDigests) {
  EXPECT_EQ(digest_hex({}), "c5d2460186f7233c927e7db2dcc703c0e500b653ca82273b7bfad8045d85a470");
  EXPECT_EQ(digest_hex({'a', 'b', 'c'}),
            "4e03657aea45a94fc7d47ba826c8d667c0d1e6e33a64a036ec44f58fa12d6c45");
}

// Digests from @noble/hashes keccak_256 around the 136-byte block: 135 puts
// both padding bytes into one (0x81), 136 needs a block of padding only.
TEST(Keccak256, AcrossTheBlockBoundary) {
  struct Case {
    size_t length;
    const char* digest;
  };
  const Case cases[] = {
      {135, "34bd7bed52ea092f88bc887256e7f06500ee814afa9a5566e22030af2ef1c5c0"},
      {136, "2b31811a93dfc4bdc41b6aa7790e784b987c25a2c8a0e101cfa694552dc8ae39"},
      {137, "a6103b089a404974c2b460048bfddd45108748fbdd9bad451f54d1fe95f8f284"},
      {272, "415fd325cae3a2f957fea2770d710027317ced7e7266a59905102c14fdb9959a"},
      {300, "c679632f366575cf2a1dad1f4a5de16e09def44390e346ad45cca63f4509c93f"},
  };
  for (const Case& c : cases) EXPECT_EQ(digest_hex(patterned(c.length)), c.digest) << c.length;
}

}  // namespace
}  // namespace tolvane
