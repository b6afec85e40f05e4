// AES-128 in counter mode with a full 128-bit big-endian counter, the cipher
// of the standard (v3) keystore files, over BearSSL's AES-CTR. Buffers are
// the caller's and nothing is allocated. Each call clears the stack that
// BearSSL used before it returns (platform/stack_wipe.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane {

// Sizes in bytes: the key and the initial counter block (the file's `iv`).
inline constexpr size_t kAes128KeyLength = 16;
inline constexpr size_t kAes128CtrIvLength = 16;

// Writes `input` XOR the AES-128 key stream of the counter blocks iv, iv + 1,
// iv + 2, ... (the 16 bytes read as one big-endian number, wrapping at
// 2^128) to `output`. Encrypting and decrypting are the same call. The input
// passes through a small stack buffer that is wiped, so `output` receives
// only the result: a plaintext may go to locked memory and a ciphertext to
// ordinary memory. Allocates nothing and branches on no key or data byte.
// key:    16 bytes, read only.
// iv:     16 bytes, read only.
// input:  read only; may be the same bytes as output.
// output: exactly as many bytes as the input (a mismatch ends the process).
void aes128_ctr_xor(const uint8_t key[kAes128KeyLength], const uint8_t iv[kAes128CtrIvLength],
                    std::span<const uint8_t> input, std::span<uint8_t> output);

}  // namespace tolvane
