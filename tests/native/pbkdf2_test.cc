#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hex.h"
#include "crypto/pbkdf2_sha256.h"
#include "hex_vector.h"

namespace tolvane {
namespace {

struct Pbkdf2Case {
  std::string password;
  std::string salt;
  uint32_t iterations;
  std::string expected_hex;  // its length sets the output length
};

// The two RFC 7914 vectors, then: empty inputs; a password longer than the
// 64-byte HMAC block (hashed down to a key first) with a partial second output
// block; a one-byte output that must still run both iterations.
const Pbkdf2Case kCases[] = {
    {"passwd", "salt", 1,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
     "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
    {"Password", "NaCl", 80000,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
     "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    {"", "", 1, "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad"},
    {std::string(100, 'k'), "salt", 3,
     "219c68bb88f1010f4a763b7c8fd58639c2280baf6820814c6d404891fcd85c3d"
     "19"},
    {"password", "salt", 2, "ae"},
};

TEST(Pbkdf2Sha256, MatchesKnownAnswers) {
  for (const Pbkdf2Case& c : kCases) {
    std::vector<uint8_t> out(c.expected_hex.size() / 2);
    pbkdf2_sha256(as_bytes(c.password), as_bytes(c.salt), c.iterations, out);
    EXPECT_EQ(hex_string(out), c.expected_hex) << "password size " << c.password.size();
  }
}

}  // namespace
}  // namespace tolvane
