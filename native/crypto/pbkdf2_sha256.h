// PBKDF2 with HMAC-SHA-256 as the pseudorandom function (RFC 8018), the
// key-stretching step on both ends of scrypt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tolvane {

// Fills `out` with PBKDF2-HMAC-SHA-256(password, salt, iterations).
//
// password, salt: any length, possibly empty; only read.
// iterations:     the iteration count c, at least 1.
// out:            the derived key; its size is the output length. Lengths up to
//                 (2^32 - 1) * 32 bytes are meaningful (one 32-bit block counter).
//
// Allocates nothing. The HMAC key schedules and intermediate blocks live on
// the stack and are wiped before returning.
void pbkdf2_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                   uint32_t iterations, std::span<uint8_t> out);

}  // namespace tolvane
