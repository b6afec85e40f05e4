// AES-256-GCM with a 96-bit nonce, a 128-bit tag and no associated data,
// over BearSSL's AES-CTR and GHASH. Buffers are the caller's and nothing is
// allocated. Each call clears the stack that BearSSL used before it returns
// (crypto/stack_wipe.h), as BearSSL leaves key bytes there.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Encrypts `plaintext` into `ciphertext_out` and writes its authentication
// tag. The plaintext passes through a small stack buffer, block by block, so
// `ciphertext_out` never holds a plaintext byte: it may be ordinary memory.
// Returns true; false (ciphertext_out and tag_out untouched) when the
// plaintext is longer than 2^36 bytes, the GCM limit, or the two lengths
// differ.
// key:            32 bytes, read only.
// nonce:          12 bytes; never reuse one with the same key.
// plaintext:      read only; may be the same bytes as ciphertext_out.
// ciphertext_out: as many bytes as the plaintext.
// tag_out:        16 bytes for the tag.
[[nodiscard]] bool aes256_gcm_seal(const uint8_t key[32], const uint8_t nonce[12],
                                   std::span<const uint8_t> plaintext,
                                   std::span<uint8_t> ciphertext_out, uint8_t tag_out[16]);

// The same in place: `data` holds the plaintext before and the ciphertext
// after.
[[nodiscard]] bool aes256_gcm_seal(const uint8_t key[32], const uint8_t nonce[12],
                                   std::span<uint8_t> data, uint8_t tag_out[16]);

// Authenticates `data` against `tag` and, only if that succeeds, decrypts it
// in place. The tag comparison is constant time.
// Returns true on success; false when the tag does not match or data is
// longer than 2^36 + 16 bytes. On false, data still holds the ciphertext:
// no byte of plaintext was produced anywhere.
// key:   32 bytes, read only.
// nonce: 12 bytes.
// data:  in: the ciphertext; out (on success): the plaintext.
// tag:   the 16 bytes that followed the ciphertext.
[[nodiscard]] bool aes256_gcm_open(const uint8_t key[32], const uint8_t nonce[12],
                                   std::span<uint8_t> data, const uint8_t tag[16]);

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
