// scrypt (RFC 7914) on PBKDF2-HMAC-SHA-256: derives a key from a password
// with a cost in memory and time set by N = 2^log2_n, r and p.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/result.h"
#include "crypto/derivation_monitor.h"
#include "crypto/scrypt_core.h"

namespace tolvane {

// The longest derived key that a parameter set may ask for, in bytes.
inline constexpr size_t kScryptMaxKeyLength = 64;

// Returns true if (log2_n, r, p, dklen) obey all the rules of a scrypt
// parameter set: log2_n at most 63; r >= 1; p >= 1; dklen from 10 to
// kScryptMaxKeyLength inclusive; 128 * r * 2^log2_n < 2^64;
// 128 * r * p < 2^64; log2_n < 16 * r; r * p < 2^30. Pure, and usable in
// constant expressions.
constexpr bool scrypt_params_valid(unsigned log2_n, uint32_t r, uint32_t p, size_t dklen);

// Returns true if a parameter set that scrypt_params_valid accepted also stays
// within this system's resource caps: a working array (128 * r * 2^log2_n
// bytes) of at most 1 GiB, a mixing buffer (128 * r * p bytes) of at most
// 16 MiB, and at most 2^26 units of work (2^log2_n * r * p). Checked before
// anything is allocated, for any inputs (no product wraps). Pure, and usable
// in constant expressions.
constexpr bool scrypt_within_limits(unsigned log2_n, uint32_t r, uint32_t p);

// Returns the bytes of working memory that scrypt maps for a parameter set
// that scrypt_within_limits accepted: the working array and the mixing
// buffer with its scratch, 128 * r * (2^log2_n + p + 2), at most 1 GiB and
// 16 MiB and 2 KiB. Known before the derivation starts, so that a caller can
// budget its memory; 0 for a set outside the caps, which is never derived.
// Pure, and usable in constant expressions.
constexpr uint64_t scrypt_working_memory(unsigned log2_n, uint32_t r, uint32_t p);

// Derives scrypt(password, salt, N = 2^log2_n, r, p) into `out`.
//
// Fails, writing nothing to `out`, with
//   "scrypt failed: invalid output buffer length"  for 0 bytes of output, or
//                                                  2^37 bytes or more;
//   "scrypt failed: out of memory"  if the working memory (128 * r * N bytes
//                                   plus 128 * r * (p + 2)) cannot be mapped;
//   "scrypt failed: aborted"        if `monitor` asked to stop;
//   the failure of scrypt_process_core (crypto/scrypt_core.h) if
//   TOLVANE_SCRYPT_CORE names no core, or one this CPU cannot run.
// The process keeps running either way, and a later call may succeed.
//
// password, salt: any length, possibly empty; only read.
// log2_n, r, p:   r, p >= 1 and within scrypt_within_limits, which the
//                 caller has checked. log2_n = 0 (N = 1) is accepted, and so
//                 is log2_n >= 16 r, which scrypt_params_valid refuses:
//                 Integerify reads 64 bits and N is at most 2^26 here.
// out:            the derived key, owned by the caller.
// monitor:        null, or asked about every millisecond of the work, with
//                 the fraction done: every 2^14 Salsa20/8 blocks of ROMix
//                 counted across the lanes (or every block mix, where one is
//                 longer), and every 2^12 SHA-256 blocks of the two PBKDF2
//                 stages, whatever N, r and p are.
//
// Runs on the calling thread (the p lanes one after another); the working
// array's pages may be faulted in meanwhile by up to three short-lived
// threads (crypto/scrypt_page_in.h). All working memory is mapped
// zero-filled from the operating system and kept out of core dumps and
// forked children where the system allows; the mixing buffer and scratch
// are wiped and unmapped before returning, and so is the working array,
// except that a call that stopped early may leave its unmapping to a
// page-in thread still finishing its piece.
Status scrypt(std::span<const uint8_t> password, std::span<const uint8_t> salt, unsigned log2_n,
              uint32_t r, uint32_t p, std::span<uint8_t> out, DerivationMonitor* monitor = nullptr);

// The two rule checks are defined here so that fixed parameter sets can be
// checked when they are compiled.

constexpr bool scrypt_params_valid(unsigned log2_n, uint32_t r, uint32_t p, size_t dklen) {
  if (log2_n > 63 || r < 1 || p < 1 || dklen < 10 || dklen > kScryptMaxKeyLength) return false;
  // 128 * r * N < 2^64, that is r * 2^(7 + log2_n) <= 2^64 - 1.
  if (7 + log2_n > 63 || uint64_t{r} > (UINT64_MAX >> (7 + log2_n))) return false;
  const uint64_t rp = uint64_t{r} * p;  // exact: both factors are below 2^32
  if (rp > (UINT64_MAX >> 7)) return false;
  if (uint64_t{log2_n} >= 16 * uint64_t{r}) return false;
  return rp < (uint64_t{1} << 30);
}

constexpr bool scrypt_within_limits(unsigned log2_n, uint32_t r, uint32_t p) {
  constexpr uint64_t kMaxWorkingArray = uint64_t{1} << 30;   // 1 GiB
  constexpr uint64_t kMaxMixingBuffer = uint64_t{16} << 20;  // 16 MiB
  constexpr uint64_t kMaxWork = uint64_t{1} << 26;           // N * r * p
  if (log2_n > 26) return false;                             // N alone would exceed the work cap
  const uint64_t n = uint64_t{1} << log2_n;
  const uint64_t rp = uint64_t{r} * p;  // exact: both factors are below 2^32
  // Each product is compared by dividing the cap, so none can wrap.
  return uint64_t{r} <= kMaxWorkingArray / 128 / n && rp <= kMaxMixingBuffer / 128 &&
         rp <= kMaxWork / n;
}

constexpr uint64_t scrypt_working_memory(unsigned log2_n, uint32_t r, uint32_t p) {
  if (!scrypt_within_limits(log2_n, r, p)) return 0;
  // Within the caps every term is below 2^31, so nothing wraps.
  return 128 * uint64_t{r} * ((uint64_t{1} << log2_n) + p + 2);
}

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// Makes every later scrypt call use `core` (nullopt: the process's choice,
// crypto/scrypt_core.h). Returns false, changing nothing, if this build or
// CPU cannot run it.
bool scrypt_force_core(std::optional<ScryptCore> core);
}  // namespace testing_hooks
#endif

}  // namespace tolvane
