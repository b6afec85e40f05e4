// The memory-hard middle of scrypt: scryptROMix (RFC 7914) over one block of
// 128 * r bytes, built on scryptBlockMix and the Salsa20/8 core. There is one
// implementation per instruction set; all give identical bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "crypto/derivation_monitor.h"

namespace tolvane {

// Little-endian words, the byte order of RFC 7914's blocks; the cores
// convert at the edges of ROMix only.
inline uint32_t load_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void store_le32(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

// Asks for the 2r cache lines of the block at `p` in the order BlockMix
// reads them: the last Salsa block first. ROMix's second phase waits on one
// random read of 128 r bytes per step; with its lines asked for together,
// only the first one's latency is left (a whole N = 2^18 ROMix took 353
// against 367 ms with the portable core, AMD family 26). Every core calls it
// once the next index is known.
inline void prefetch_block(const uint32_t* p, uint32_t r) {
#if defined(__GNUC__) || defined(__clang__)
  const char* bytes = reinterpret_cast<const char*>(p);
  const size_t lines = 2 * size_t{r};
  __builtin_prefetch(bytes + (lines - 1) * 64);
  for (size_t i = 0; i + 1 < lines; ++i) __builtin_prefetch(bytes + i * 64);
#else
  (void)p;
  (void)r;
#endif
}

// Where a ROMix run reports to the derivation's monitor. Each lane is 2N
// steps (block mixes); the lanes run one after another, and the monitor is
// asked by the steps done across all of them, so that it is asked as often
// however the work is split between N and p.
struct RomixWatch {
  DerivationMonitor* monitor;  // null: never asked, the run always completes
  uint64_t before;             // the steps of the lanes before this one
  uint64_t total;              // the steps of all lanes
  uint64_t mask;  // asked when ((before + step) & mask) == mask (monitor_interval_mask)

  // Returns false if the monitor asks to stop at `step` of this lane.
  bool proceed(uint64_t step) const {
    if (monitor == nullptr) return true;
    const uint64_t done = before + step;
    if ((done & mask) != mask) return true;
    return monitor->proceed(static_cast<double>(done) / static_cast<double>(total));
  }
};

// Replaces `block` with scryptROMix(block, N = 2^log2_n) for block size r.
//
// block:   128 * r bytes in the byte order of RFC 7914; read, then overwritten.
// r:       block size parameter, at least 1.
// log2_n:  log2 of the cost N (N = 1 allowed); 2^log2_n * 128 * r fits in size_t.
// v:       working array of 128 * r * 2^log2_n bytes, 64-byte aligned, any content.
// scratch: 256 * r bytes, 64-byte aligned, any content; left holding secret
//          state that the caller wipes.
// watch:   asked between steps; when it says stop, the run returns false at
//          once, leaving `block` unfinished (the caller wipes it).
// Returns true when the run completed.
using RomixFunction = bool (*)(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                               uint32_t* scratch, const RomixWatch& watch);

// Portable C++, always built: the Salsa20/8 core in plain 32-bit arithmetic,
// four independent quarter-rounds per step for the compiler to schedule.
bool scrypt_romix_portable(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                           uint32_t* scratch, const RomixWatch& watch);

// The x86-64 cores need GCC or Clang: GNU-style inline assembly (SSE2),
// target attributes (AVX-512, BMI2) and CPUID through <cpuid.h>.
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define TOLVANE_SCRYPT_HAVE_SSE2 1
#define TOLVANE_SCRYPT_HAVE_AVX512 1
#define TOLVANE_SCRYPT_HAVE_SCALAR 1
// 128-bit SSE2 vectors (every x86-64 CPU) with the diagonal layout.
bool scrypt_romix_sse2(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v, uint32_t* scratch,
                       const RomixWatch& watch);
// The SSE2 layout with AVX-512 VL's rotate and three-operand forms. Only
// where cpu_features().avx512 (platform/cpu_features.h).
bool scrypt_romix_avx512(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                         uint32_t* scratch, const RomixWatch& watch);
// The state in general registers, four quarter-rounds interleaved: for wide
// out-of-order CPUs. The _bmi2 build only where cpu_features().bmi2.
bool scrypt_romix_scalar(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                         uint32_t* scratch, const RomixWatch& watch);
bool scrypt_romix_scalar_bmi2(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                              uint32_t* scratch, const RomixWatch& watch);
#endif

}  // namespace tolvane
