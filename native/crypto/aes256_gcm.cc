#include "crypto/aes256_gcm.h"

#include <bearssl.h>

#include <cstddef>

#include "crypto/declassify.h"
#include "platform/stack_wipe.h"
#include "platform/wipe.h"

// GCM is assembled here from BearSSL's AES-CTR and GHASH instead of taking
// br_gcm_run, because br_gcm_run decrypts while it hashes: opening would then
// produce plaintext before the tag is known to be right. Here opening makes
// two passes, GHASH over the ciphertext and the tag comparison first, and CTR
// decryption only after a match, so a forged document yields no plaintext
// bytes at all. The cost of a second pass over a few blocks is nothing.

namespace tolvane {

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
bool aes_gcm_force_portable = false;
}  // namespace testing_hooks
#endif

namespace {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define TOLVANE_HAVE_X86_AES 1
#endif

// The AES-NI and pclmulqdq code where this CPU has it, else null. BearSSL has
// no such code for other architectures (arm64 builds use the portable code).
const br_block_ctr_class* hardware_aes() {
#ifdef TOLVANE_HAVE_X86_AES
  return br_aes_x86ni_ctr_get_vtable();
#else
  return nullptr;
#endif
}
br_ghash hardware_ghash() {
#ifdef TOLVANE_HAVE_X86_AES
  return br_ghash_pclmul_get();
#else
  return nullptr;
#endif
}

bool hardware_allowed() {
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::aes_gcm_force_portable) return false;
#endif
  return true;
}

// One key's GCM state for the length of one call: the expanded AES key and
// the hash key H = AES(K, 0^128). Both are secret and wiped on destruction.
class GcmKey {
 public:
  explicit GcmKey(const uint8_t key[kAes256GcmKeyLength]) {
    // Constant-time portable code unless the CPU offers instructions.
    const br_block_ctr_class* aes = &br_aes_ct64_ctr_vtable;
    ghash_ = br_ghash_ctmul64;
    if (hardware_allowed()) {
      if (const br_block_ctr_class* fast_aes = hardware_aes()) aes = fast_aes;
      if (br_ghash fast_ghash = hardware_ghash()) ghash_ = fast_ghash;
    }
    aes->init(&keys_.vtable, key, kAes256GcmKeyLength);
    const uint8_t zero_nonce[kAes256GcmNonceLength] = {};
    keys_.vtable->run(&keys_.vtable, zero_nonce, 0, hash_key_, sizeof hash_key_);
  }
  ~GcmKey() {
    secure_wipe(&keys_, sizeof keys_);
    secure_wipe(hash_key_, sizeof hash_key_);
  }
  GcmKey(const GcmKey&) = delete;
  GcmKey& operator=(const GcmKey&) = delete;

  // XORs the key stream for counter blocks nonce || 2, 3, ... into data.
  void ctr(const uint8_t nonce[kAes256GcmNonceLength], std::span<uint8_t> data) const {
    keys_.vtable->run(&keys_.vtable, nonce, 2, data.data(), data.size());
  }

  // Writes input XOR the same key stream to output (same length; they may be
  // the same bytes). Each chunk is encrypted in a local buffer that is wiped
  // afterwards, so output receives only the result. 64 bytes is a multiple of
  // the block size and the AES-NI code's four-block stride.
  void ctr_copy(const uint8_t nonce[kAes256GcmNonceLength], std::span<const uint8_t> input,
                std::span<uint8_t> output) const {
    uint8_t chunk[64];
    uint32_t counter = 2;
    for (size_t done = 0; done < input.size();) {
      const size_t length = input.size() - done < sizeof chunk ? input.size() - done : sizeof chunk;
      for (size_t i = 0; i < length; ++i) chunk[i] = input[done + i];
      counter = keys_.vtable->run(&keys_.vtable, nonce, counter, chunk, length);
      for (size_t i = 0; i < length; ++i) output[done + i] = chunk[i];
      done += length;
    }
    secure_wipe(chunk, sizeof chunk);
  }

  // Writes the tag of `ciphertext` (with empty associated data) to tag_out:
  // GHASH over the zero-padded ciphertext and the length block, masked with
  // AES(K, nonce || 1).
  void tag(const uint8_t nonce[kAes256GcmNonceLength], std::span<const uint8_t> ciphertext,
           uint8_t tag_out[kAes256GcmTagLength]) const {
    for (size_t i = 0; i < kAes256GcmTagLength; ++i) tag_out[i] = 0;
    ghash_(tag_out, hash_key_, ciphertext.data(), ciphertext.size());
    uint8_t lengths[16] = {};  // 64-bit bit lengths: associated data 0, ciphertext
    uint64_t ciphertext_bits = static_cast<uint64_t>(ciphertext.size()) * 8;
    for (int i = 0; i < 8; ++i) lengths[15 - i] = static_cast<uint8_t>(ciphertext_bits >> (8 * i));
    ghash_(tag_out, hash_key_, lengths, sizeof lengths);
    keys_.vtable->run(&keys_.vtable, nonce, 1, tag_out, kAes256GcmTagLength);
  }

 private:
  br_aes_gen_ctr_keys keys_;
  br_ghash ghash_;
  uint8_t hash_key_[16] = {};
};

// Returns 1 when the tags at a and b are equal, else 0. Every byte pair is
// compared and folded in before the single result is formed.
uint32_t tags_equal(const uint8_t a[kAes256GcmTagLength], const uint8_t b[kAes256GcmTagLength]) {
  uint32_t difference = 0;
  for (size_t i = 0; i < kAes256GcmTagLength; ++i) difference |= static_cast<uint32_t>(a[i] ^ b[i]);
  return ((difference - 1) >> 8) & 1;  // difference is 0..255
}

}  // namespace

#ifdef TOLVANE_TEST_HOOKS
bool testing_hooks::aes_gcm_hardware_available() {
  return hardware_aes() != nullptr && hardware_ghash() != nullptr;
}
#endif

namespace {

// The calls themselves, each in a frame of its own that the public functions
// scrub after it returns.
[[gnu::noinline]] bool seal_in_frame(const uint8_t key[kAes256GcmKeyLength],
                                     const uint8_t nonce[kAes256GcmNonceLength],
                                     std::span<const uint8_t> plaintext,
                                     std::span<uint8_t> ciphertext_out,
                                     uint8_t tag_out[kAes256GcmTagLength]) {
  if (static_cast<uint64_t>(plaintext.size()) > kAes256GcmMaxPlaintext) return false;
  if (plaintext.size() != ciphertext_out.size()) return false;
  GcmKey gcm(key);
  gcm.ctr_copy(nonce, plaintext, ciphertext_out);
  gcm.tag(nonce, ciphertext_out, tag_out);
  return true;
}

[[gnu::noinline]] bool open_in_frame(const uint8_t key[kAes256GcmKeyLength],
                                     const uint8_t nonce[kAes256GcmNonceLength],
                                     std::span<uint8_t> data,
                                     const uint8_t tag[kAes256GcmTagLength]) {
  if (static_cast<uint64_t>(data.size()) > kAes256GcmMaxCiphertext) return false;
  GcmKey gcm(key);
  uint8_t expected[kAes256GcmTagLength];
  gcm.tag(nonce, data, expected);
  uint32_t authentic = tags_equal(expected, tag);
  secure_wipe(expected, sizeof expected);
  declassify(&authentic, sizeof authentic);  // the one decision, made in public
  if (authentic == 0) return false;
  gcm.ctr(nonce, data);
  return true;
}

}  // namespace

bool aes256_gcm_seal(const uint8_t key[kAes256GcmKeyLength],
                     const uint8_t nonce[kAes256GcmNonceLength], std::span<const uint8_t> plaintext,
                     std::span<uint8_t> ciphertext_out, uint8_t tag_out[kAes256GcmTagLength]) {
  const bool sealed = seal_in_frame(key, nonce, plaintext, ciphertext_out, tag_out);
  scrub_stack();
  return sealed;
}

bool aes256_gcm_seal(const uint8_t key[kAes256GcmKeyLength],
                     const uint8_t nonce[kAes256GcmNonceLength], std::span<uint8_t> data,
                     uint8_t tag_out[kAes256GcmTagLength]) {
  return aes256_gcm_seal(key, nonce, std::span<const uint8_t>(data), data, tag_out);
}

bool aes256_gcm_open(const uint8_t key[kAes256GcmKeyLength],
                     const uint8_t nonce[kAes256GcmNonceLength], std::span<uint8_t> data,
                     const uint8_t tag[kAes256GcmTagLength]) {
  const bool opened = open_in_frame(key, nonce, data, tag);
  scrub_stack();
  return opened;
}

}  // namespace tolvane
