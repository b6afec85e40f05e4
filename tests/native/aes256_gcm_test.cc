#include "crypto/aes256_gcm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/hex.h"
#include "hex_vector.h"
#include "reserved_space.h"

namespace tolvane {
namespace {

struct Vector {
  const char* name;
  const char* key;
  const char* nonce;
  const char* plaintext;
  const char* ciphertext;
  const char* tag;
};

// Test cases 13 to 15 of McGrew and Viega's GCM paper (256-bit key, 96-bit IV, no
// associated data), then two random cases sealed by Node's crypto, one with a
// partial last block.
const Vector kVectors[] = {
    {"empty plaintext, tag only",
     "0000000000000000000000000000000000000000000000000000000000000000", "000000000000000000000000",
     "", "", "530f8afbc74536b9a963b4f1c4cb738b"},
    {"one zero block", "0000000000000000000000000000000000000000000000000000000000000000",
     "000000000000000000000000", "00000000000000000000000000000000",
     "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
    {"four blocks", "feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308",
     "cafebabefacedbaddecaf888",
     "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
     "49a6b525b16aedf5aa0de657ba637b391aafd255",
     "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
     "56828838c5f61e6393ba7a0abcc9f662898015ad",
     "b094dac5d93471bdec1a502270e3cc6c"},
    {"node, 32 bytes", "a9371a5f2897ad17af2a65617dbe27894bbcda1df5c3b256aeacfadfc23e941b",
     "2c1b7710242661269e15edbe", "69777ed9ea578bafb4cf9668b249f34dca3746eec434764e3d9c288c2bee89f6",
     "200071a0504b8b023dcf56e2c3bc25b272e46a783f144b3312fe08137fbee6a1",
     "c4f12da261c27cb51e18b588b1e83c4f"},
    {"node, 37 bytes", "05d73e043196477318b533523916c60bd0bed957883e9336eac1ac7a054eab1f",
     "288986ae6f6c970755ced1d8",
     "debc0ad4ce15fda184aba719246f929dacfd5e77039987210fb2a86779d7a09a1248706d77",
     "f862d4fb075e0852467046c84363a83e345ae093c111e69fd137fdadaf89597d5ce07e5667",
     "e25fc1480bde40357177e54ca7d0d716"},
};

// Every test runs on the hardware path (where the CPU has one) and on the
// constant-time portable path.
class Aes256Gcm : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    bool portable = GetParam();
    if (!portable && !testing_hooks::aes_gcm_hardware_available()) {
      GTEST_SKIP() << "no AES-NI / pclmulqdq here";
    }
    testing_hooks::aes_gcm_force_portable = portable;
  }
  void TearDown() override { testing_hooks::aes_gcm_force_portable = false; }
};

TEST_P(Aes256Gcm, KnownVectorsSealAndOpen) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    std::vector<uint8_t> key = from_hex(v.key), nonce = from_hex(v.nonce);
    std::vector<uint8_t> data = from_hex(v.plaintext);
    uint8_t tag[kAes256GcmTagLength];
    ASSERT_TRUE(aes256_gcm_seal(key.data(), nonce.data(), data, tag));
    EXPECT_EQ(hex_string(data), v.ciphertext);
    EXPECT_EQ(hex_string(tag), v.tag);

    ASSERT_TRUE(aes256_gcm_open(key.data(), nonce.data(), data, tag));
    EXPECT_EQ(hex_string(data), v.plaintext);
  }
}

// Sealing from a separate plaintext writes the same ciphertext and tag, for
// the vectors and across several of the 64-byte chunks that sealing works in
// (opened again by the single-pass decryption), and refuses unequal lengths.
TEST_P(Aes256Gcm, SealsFromSeparatePlaintext) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    const std::vector<uint8_t> key = from_hex(v.key), nonce = from_hex(v.nonce);
    const std::vector<uint8_t> plaintext = from_hex(v.plaintext);
    std::vector<uint8_t> sealed(plaintext.size());
    uint8_t tag[kAes256GcmTagLength];
    ASSERT_TRUE(aes256_gcm_seal(key.data(), nonce.data(), plaintext, sealed, tag));
    EXPECT_EQ(hex_string(sealed), v.ciphertext);
    EXPECT_EQ(hex_string(tag), v.tag);
  }
  const std::vector<uint8_t> key(kAes256GcmKeyLength, 7), nonce(kAes256GcmNonceLength, 9);
  std::vector<uint8_t> plaintext(200);
  for (size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> data(plaintext.size());
  uint8_t tag[kAes256GcmTagLength];
  ASSERT_TRUE(aes256_gcm_seal(key.data(), nonce.data(), plaintext, data, tag));
  ASSERT_TRUE(aes256_gcm_open(key.data(), nonce.data(), data, tag));
  EXPECT_EQ(data, plaintext);

  std::vector<uint8_t> short_output(plaintext.size() - 1, 0xEE);
  EXPECT_FALSE(aes256_gcm_seal(key.data(), nonce.data(), plaintext, short_output, tag));
  EXPECT_EQ(short_output, std::vector<uint8_t>(plaintext.size() - 1, 0xEE));
}

// Any single flipped bit in ciphertext or tag, or a wrong key or nonce, is
// refused, and the data is left exactly as it came in (no plaintext).
TEST_P(Aes256Gcm, AlteredInputFailsWithoutPlaintext) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    const std::vector<uint8_t> key = from_hex(v.key), nonce = from_hex(v.nonce);
    const std::vector<uint8_t> ciphertext = from_hex(v.ciphertext), tag = from_hex(v.tag);

    for (size_t bit = 0; bit < 8 * (ciphertext.size() + kAes256GcmTagLength); ++bit) {
      std::vector<uint8_t> data = ciphertext, altered_tag = tag;
      uint8_t& target = bit / 8 < data.size() ? data[bit / 8] : altered_tag[bit / 8 - data.size()];
      target ^= static_cast<uint8_t>(1u << (bit % 8));
      std::vector<uint8_t> before = data;
      ASSERT_FALSE(aes256_gcm_open(key.data(), nonce.data(), data, altered_tag.data())) << bit;
      ASSERT_EQ(data, before) << bit;
    }

    std::vector<uint8_t> other_key = key, other_nonce = nonce, data = ciphertext;
    other_key[31] ^= 1;
    other_nonce[0] ^= 0x80;
    EXPECT_FALSE(aes256_gcm_open(other_key.data(), nonce.data(), data, tag.data()));
    EXPECT_FALSE(aes256_gcm_open(key.data(), other_nonce.data(), data, tag.data()));
    EXPECT_EQ(data, ciphertext);
  }
}

// Lengths over the GCM limit are refused before a byte is touched: the
// buffers here are reserved address space without access rights, so any
// read or write would crash the test.
TEST_P(Aes256Gcm, LengthLimits) {
  const size_t seal_length = kAes256GcmMaxPlaintext + 1;
  const size_t open_length = kAes256GcmMaxCiphertext + 1;
  void* space = reserve_inaccessible(open_length);
  // Address space this large is refused under Valgrind; nothing to check then.
  if (space == nullptr) GTEST_SKIP() << "no room to reserve the address space";
  auto* start = static_cast<uint8_t*>(space);
  const uint8_t key[kAes256GcmKeyLength] = {}, nonce[kAes256GcmNonceLength] = {};
  uint8_t tag[kAes256GcmTagLength] = {};
  EXPECT_FALSE(aes256_gcm_seal(key, nonce, {start, seal_length}, tag));
  EXPECT_FALSE(aes256_gcm_open(key, nonce, {start, open_length}, tag));
  release_reserved(space, open_length);
}

INSTANTIATE_TEST_SUITE_P(Paths, Aes256Gcm, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Portable" : "Hardware";
                         });

}  // namespace
}  // namespace tolvane
