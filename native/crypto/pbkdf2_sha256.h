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

// The same derivation, watched: `monitor` (may be null) is asked about every
// 2^13 iterations (2^14 SHA-256 blocks, well under a millisecond) with the
// fraction of the iterations done. Returns success with `out` filled, or
//   "pbkdf2 failed: aborted"  when the monitor said stop; `out` is then all
//                             zero and every intermediate block wiped.
// The arguments are those of the call above.
Status pbkdf2_sha256(std::span<const uint8_t> password, std::span<const uint8_t> salt,
                     uint32_t iterations, std::span<uint8_t> out, DerivationMonitor* monitor);

}  // namespace tolvane
