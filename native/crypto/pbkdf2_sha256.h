// PBKDF2 with HMAC-SHA-256 as the pseudorandom function (RFC 8018), the
// key-stretching step on both ends of scrypt and the PBKDF2 key derivation of
// the standard (v3) keystore files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/result.h"
#include "crypto/derivation_monitor.h"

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

// The same derivation, watched: `monitor` (may be null) is asked every 2^12
// SHA-256 blocks of the work (about a millisecond), counted across the
// iterations, the output blocks and a long salt alike, with the fraction of
// the work done, below 1. Returns success with `out` filled, or
//   "pbkdf2 failed: aborted"  when the monitor said stop; `out` is then all
//                             zero and every intermediate block wiped.
// The arguments are those of the call above.
Status pbkdf2_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                     uint32_t iterations, std::span<uint8_t> out, DerivationMonitor* monitor);

// Returns the SHA-256 blocks that a derivation with a salt of `salt_size`
// bytes, `iterations` (at least 1) and `out_size` bytes of output hashes,
// the key's two padded blocks aside: per 32-byte output block, the inner hash
// of the salt, a 4-byte counter and the padding, the outer hash of its
// result, and two blocks for each further iteration. A measure of the work
// for a caller that reports progress over several stages.
constexpr uint64_t pbkdf2_sha256_blocks(uint64_t salt_size, uint32_t iterations,
                                        uint64_t out_size) {
  const uint64_t first = (salt_size + 4 + 9 + 63) / 64 + 1;
  return (out_size + 31) / 32 * (first + 2 * (uint64_t{iterations} - 1));
}

}  // namespace tolvane
