// AES-256-GCM with a 96-bit nonce, a 128-bit tag and no associated data,
// over BearSSL's AES-CTR and GHASH. Buffers are the caller's; data is
// processed in place and nothing is allocated.
#pragma once

#include <cstdint>
#include <span>

namespace tolvane {

// Encrypts `data` in place and writes its authentication tag.
// Returns true; false (data and tag_out untouched) when data is longer than
// 2^36 bytes, the GCM limit.
// key:     32 bytes, read only.
// nonce:   12 bytes; never reuse one with the same key.
// data:    in: the plaintext; out: the ciphertext, of the same length.
// tag_out: 16 bytes for the tag.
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
