// AES-256-GCM with a 96-bit nonce, a 128-bit tag and no associated data,
// over BearSSL's AES-CTR and GHASH. Buffers are the caller's and nothing is
// allocated. Each call clears the stack that BearSSL used before it returns
// (platform/stack_wipe.h), as BearSSL leaves key bytes there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane {

// Sizes in bytes: the key, the nonce and the tag.
inline constexpr size_t kAes256GcmKeyLength = 32;
inline constexpr size_t kAes256GcmNonceLength = 12;
inline constexpr size_t kAes256GcmTagLength = 16;
// The longest plaintext that sealing accepts (2^36 bytes, the GCM limit) and
// the longest ciphertext that opening accepts, in bytes.
inline constexpr uint64_t kAes256GcmMaxPlaintext = uint64_t{1} << 36;
inline constexpr uint64_t kAes256GcmMaxCiphertext = (uint64_t{1} << 36) + 16;

// Encrypts `plaintext` into `ciphertext_out` and writes its authentication
// tag. The plaintext passes through a small stack buffer, block by block, so
// `ciphertext_out` never holds a plaintext byte: it may be ordinary memory.
// Returns true; false (ciphertext_out and tag_out untouched) when the
// plaintext is longer than kAes256GcmMaxPlaintext or the two lengths differ.
// Allocates nothing, draws no random bytes, and branches on no key or
// plaintext byte.
// key:            32 bytes, read only.
// nonce:          12 bytes; never reuse one with the same key.
// plaintext:      read only; may be the same bytes as ciphertext_out.
// ciphertext_out: as many bytes as the plaintext.
// tag_out:        16 bytes for the tag.
[[nodiscard]] bool aes256_gcm_seal(const uint8_t key[kAes256GcmKeyLength],
                                   const uint8_t nonce[kAes256GcmNonceLength],
                                   std::span<const uint8_t> plaintext,
                                   std::span<uint8_t> ciphertext_out,
                                   uint8_t tag_out[kAes256GcmTagLength]);

// The same in place: `data` holds the plaintext before and the ciphertext
// after.
[[nodiscard]] bool aes256_gcm_seal(const uint8_t key[kAes256GcmKeyLength],
                                   const uint8_t nonce[kAes256GcmNonceLength],
                                   std::span<uint8_t> data, uint8_t tag_out[kAes256GcmTagLength]);

// Authenticates `data` against `tag` and, only if that succeeds, decrypts it
// in place. The tag comparison is constant time: the only branch on secret
// state is on its one outcome.
// Returns true on success; false when the tag does not match or data is
// longer than kAes256GcmMaxCiphertext. On false, data holds the ciphertext
// as it came in: no byte of plaintext was produced anywhere. Allocates
// nothing.
// key:   32 bytes, read only.
// nonce: 12 bytes.
// data:  in: the ciphertext; out (on success): the plaintext.
// tag:   the 16 bytes that followed the ciphertext.
[[nodiscard]] bool aes256_gcm_open(const uint8_t key[kAes256GcmKeyLength],
                                   const uint8_t nonce[kAes256GcmNonceLength],
                                   std::span<uint8_t> data, const uint8_t tag[kAes256GcmTagLength]);

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// When true, the constant-time portable AES and GHASH code is used even where
// the CPU has AES and carry-less multiply instructions. False by default.
extern bool aes_gcm_force_portable;
// Returns true when this CPU and build have both AES-NI and pclmulqdq code.
bool aes_gcm_hardware_available();
}  // namespace testing_hooks
#endif

}  // namespace tolvane
