// The signer's crypto: recoverable ECDSA signatures (crypto/secp256k1_sign.h)
// and the personal-message digest (crypto/personal_message.h) against
// vectors from @noble/curves and @noble/hashes, the refusal of keys that are
// no scalar, and no key left in the stack below the signing call.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "crypto/hex.h"
#include "crypto/personal_message.h"
#include "crypto/secp256k1_sign.h"
#include "hex_vector.h"
#include "platform/stack_wipe.h"
#include "stack_probe.h"

namespace tolvane {
namespace {

const char kOne[] = "0000000000000000000000000000000000000000000000000000000000000001";
const char kOrderMinusOne[] = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140";
const char kKey[] = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const std::string kZeros(64, '0');
const std::string kOnes(64, 'f');  // above the group order: reduced, not refused
// Keccak-256 of "tolvane".
const char kHashed[] = "357eb4b065538f0576ddd3da0b52b604a7d3af8c31882230be9f9a9d4b0d8112";

// From @noble/curves secp256k1.sign(digest, key, { prehash: false, format:
// 'recovered' }): RFC 6979, low s. The edge keys 1 and n - 1 and a typical
// one, each over a zero digest, one above the order and a hash.
TEST(Secp256k1Sign, MatchesKnownSignatures) {
  struct Case {
    const char* key;
    std::string digest;
    const char* signature;  // r and s
    uint8_t recovery_id;
  };
  const Case cases[] = {
      {kOne, kZeros,
       "a0b37f8fba683cc68f6574cd43b39f0343a50008bf6ccea9d13231d9e7e2e1e4"
       "11edc8d307254296264aebfc3dc76cd8b668373a072fd64665b50000e9fcce52",
       1},
      {kOne, kOnes,
       "7cb38cc5712e9e11a767615f6080dbc111c9cdd613eb98999fd92a86bafd4540"
       "7923ca1f4d03471d2866f776ef8a6d3cac099b427331aeb245aa9dafeddcf115",
       0},
      {kOrderMinusOne, kZeros,
       "919026f3e239ea52cf530eb6d345dc2b56ef0928f1e9ad20d8f360284dc65048"
       "14395e7137e2204f15b69239010f3c34fbb3c858a29b0d106b1fa65bc0047263",
       0},
      {kOrderMinusOne, kOnes,
       "a7f83b5963eaf5332c633327cc967be8f4166d3f1e0b77f9761d8f4e42211e9a"
       "58aae31be1eb1e496923bbe8ca5e843cfb89f4d986d61d4edfd7d6fc3c9cf62c",
       0},
      {kKey, kZeros,
       "b4d8aa580d8befeda7a73aed101e34ff8385da94fd4c2dfbadb11f3ef62edcd3"
       "6c5263eba18b60349b39a96bfba0ebc57ae5ca0676e3a5c4b37dd6d92080f8cc",
       0},
      {kKey, kOnes,
       "671d9fac32d18910201328fda28de54b3e77f1be8980f788639722ab883cb51e"
       "40c1ecd5d7e49055c7c70c996205d1c7f47ab531972274ccc40c5e31e2385252",
       1},
      {kKey, kHashed,
       "7e0160e4b1504ae1daca9d4fde7785d2e90aa35b6def509b6e42b8ec93ec3fb5"
       "0da4443016fdce58958b8bb3bb83bd301013f2f23b61febcfd0fb1252fe61a4d",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " over " + c.digest);
    const std::vector<uint8_t> key = from_hex(c.key);
    const std::vector<uint8_t> digest = from_hex(c.digest);
    std::array<uint8_t, kRecoverableSignatureLength> out{};
    ASSERT_TRUE(secp256k1_sign_recoverable(key.data(), digest.data(), out.data()));
    EXPECT_EQ(hex_string(std::span<const uint8_t>(out).first(64)), c.signature);
    EXPECT_EQ(out[64], c.recovery_id);
  }
}

TEST(Secp256k1Sign, RefusesAKeyThatIsNoScalarAndLeavesZeros) {
  const std::vector<uint8_t> digest = from_hex(kOnes);
  for (const std::string& text :
       {kZeros, std::string("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141"),
        kOnes}) {
    SCOPED_TRACE(text);
    const std::vector<uint8_t> key = from_hex(text);
    std::array<uint8_t, kRecoverableSignatureLength> out;
    out.fill(0xa5);
    EXPECT_FALSE(secp256k1_sign_recoverable(key.data(), digest.data(), out.data()));
    EXPECT_EQ(hex_string(out), std::string(2 * kRecoverableSignatureLength, '0'));
  }
}

// From @noble/hashes keccak_256 over the prefixed message: the length's
// digits, one and more, and a text that puts the whole across two blocks.
TEST(PersonalMessage, MatchesKnownDigests) {
  struct Case {
    std::string message;
    const char* digest;
  };
  const Case cases[] = {
      {"", "5f35dce98ba4fba25530a026ed80b2cecdaa31091ba4958b99b52ea1d068adad"},
      {"hello", "50b2c43fd39106bafbba0da34fc430e1f91e3c96ea2acee2bc34119f92b37750"},
      {"Gr\xc3\xbc\xc3\x9f"
       "e, \xe4\xb8\x96\xe7\x95\x8c \xf0\x9f\x99\x82",
       "a368f784d1e5e5f3afb2ec5abac2b98104cdb0fede15b335e0cb80b87baeba5f"},
      {std::string(106, 'a'), "345544bd4621c459551fb0bc9edca6e087a3211279c4472780561e3f65331e3c"},
      {std::string(1000, 'b'), "40f924a57a5b25b0b74a2afa545c208c4560858254bde0778c36a0e69e8ba806"},
  };
  for (const Case& c : cases) {
    uint8_t digest[32];
    personal_message_digest(as_bytes(c.message), digest);
    EXPECT_EQ(hex_string(digest), c.digest) << c.message.size() << " bytes";
  }
}

// As tests/native/stack_scrub_test.cc checks the other wrappers: what the
// library leaves of the scalar and the nonce below the caller is cleared, and
// the call's stack lies inside the depth that is cleared.
TEST(Secp256k1Sign, LeavesNoKeyInTheStackBelowTheCaller) {
  if (!stack_probe_meaningful()) GTEST_SKIP() << "the stack cannot be probed in this build";
  const std::vector<uint8_t> key = from_hex(kKey);
  const std::vector<uint8_t> digest = from_hex(kHashed);
  const auto sign = [&] {
    uint8_t out[kRecoverableSignatureLength];
    (void)secp256k1_sign_recoverable(key.data(), digest.data(), out);
  };
  testing_hooks::stack_scrub_disabled = true;
  const StackAfter bare = stack_after(sign);
  testing_hooks::stack_scrub_disabled = false;
  const StackAfter scrubbed = stack_after(sign);

  EXPECT_LT(bare.depth(), kStackScrubBytes);
  EXPECT_GE(scrubbed.depth(), kStackScrubBytes);
  EXPECT_FALSE(scrubbed.holds_piece_of(key));
  // Room for the frames above the wrapper's (std::function's, the lambda's).
  EXPECT_EQ(scrubbed.nonzero_below(bare.depth(), 256), 0u);
  std::printf(
      "  secp256k1_sign_recoverable uses %zu bytes of stack; %s\n", bare.depth(),
      bare.holds_piece_of(key) ? "leaves key bytes there unscrubbed" : "leaves no key bytes there");
}

}  // namespace
}  // namespace tolvane
