// The wrappers of BearSSL's AES-GCM and of libsecp256k1 leave none of their
// secret input in the stack below their caller, on every code path, and the
// depth the scrub clears covers what each call and each whole operation uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "crypto/aes256_gcm.h"
#include "crypto/secp256k1_key.h"
#include "fixtures/native/keystore_documents.h"
#include "hex_vector.h"
#include "operations/wallet.h"
#include "platform/stack_wipe.h"
#include "stack_probe.h"

namespace tolvane {
namespace {

struct SecretCall {
  const char* name;
  bool portable;                // force BearSSL's portable AES and GHASH
  std::vector<uint8_t> secret;  // what must not stay behind
  std::function<void()> call;
};

std::vector<SecretCall> secret_calls() {
  const std::vector<uint8_t> key = from_hex(kSealedDerivedKey);
  const std::vector<uint8_t> scalar = from_hex(kSealedKey);
  const auto seal = [key] {
    uint8_t nonce[12] = {}, tag[16];
    std::vector<uint8_t> data(32, 1);
    (void)aes256_gcm_seal(key.data(), nonce, data, tag);
  };
  // Opening with the right tag, so that decryption runs after the check.
  const auto open = [key] {
    uint8_t nonce[12] = {}, tag[16];
    std::vector<uint8_t> data(32, 1);
    (void)aes256_gcm_seal(key.data(), nonce, data, tag);
    (void)aes256_gcm_open(key.data(), nonce, data, tag);
  };
  return {
      {"aes256_gcm_seal", false, key, seal},
      {"aes256_gcm_seal, portable", true, key, seal},
      {"aes256_gcm_open", false, key, open},
      {"aes256_gcm_open, portable", true, key, open},
      {"secp256k1_valid_secret", false, scalar,
       [scalar] { (void)secp256k1_valid_secret(scalar.data()); }},
      {"secp256k1_public_key", false, scalar,
       [scalar] {
         uint8_t point[65];
         (void)secp256k1_public_key(scalar.data(), point);
       }},
  };
}

// Room at the top of the region for the frames that lie above the wrapper's
// and so are not its to clear (std::function's and the calling lambda's,
// about 100 bytes with g++ 12), and the scrubbing routine's return address.
constexpr size_t kScrubFrameBytes = 256;

class StackScrub : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stack_probe_meaningful()) GTEST_SKIP() << "the stack cannot be probed in this build";
  }
  void TearDown() override {
    testing_hooks::stack_scrub_disabled = false;
    testing_hooks::aes_gcm_force_portable = false;
  }
};

TEST_F(StackScrub, NoSecretStaysBelowTheCaller) {
  for (const SecretCall& c : secret_calls()) {
    SCOPED_TRACE(c.name);
    testing_hooks::aes_gcm_force_portable = c.portable;

    testing_hooks::stack_scrub_disabled = true;
    const StackAfter bare = stack_after(c.call);
    testing_hooks::stack_scrub_disabled = false;
    const StackAfter scrubbed = stack_after(c.call);

    // What the call itself uses must lie inside what the scrub clears.
    EXPECT_LT(bare.depth(), kStackScrubBytes);
    EXPECT_GE(scrubbed.depth(), kStackScrubBytes);
    EXPECT_FALSE(scrubbed.holds_piece_of(c.secret));
    // Everything the call wrote is zero after the scrub, not only the key.
    EXPECT_EQ(scrubbed.nonzero_below(bare.depth(), kScrubFrameBytes), 0u);
    std::printf("  %-28s uses %5zu bytes of stack; %s\n", c.name, bare.depth(),
                bare.holds_piece_of(c.secret) ? "leaves key bytes there unscrubbed"
                                              : "leaves no key bytes there");
  }
}

// An operation runs under the boundary, which scrubs after it: the deepest
// any operation goes must lie inside the scrubbed depth too.
TEST_F(StackScrub, WholeOperationsFitTheScrubbedDepth) {
  testing_hooks::stack_scrub_disabled = true;
  const StackAfter opening = stack_after([] {
    Result<SecretText> key =
        decrypt_wallet(SecretText::copy_of(kSealedDocument), SecretText::copy_of(kSealedPassword));
    ASSERT_TRUE(key.ok()) << key.error();
  });
  const StackAfter refusal = stack_after([] {
    // An invalid scalar stops after the key check: no key derivation.
    Result<std::string> document =
        import_wallet(SecretText::copy_of(std::string(64, 'f')), SecretText::copy_of("pw"));
    ASSERT_FALSE(document.ok());
  });
  EXPECT_LT(opening.depth(), kStackScrubBytes);
  EXPECT_LT(refusal.depth(), kStackScrubBytes);
  std::printf("  decrypt_wallet uses %zu bytes of stack, import_wallet's refusal %zu\n",
              opening.depth(), refusal.depth());
}

}  // namespace
}  // namespace tolvane
