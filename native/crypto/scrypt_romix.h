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

// Where a ROMix run reports to the derivation's monitor: each lane is 2N
// steps (block mixes) of a derivation of `total` steps, this one starting
// after `before` of them.
struct RomixWatch {
  DerivationMonitor* monitor;  // null: never asked, the run always completes
  uint64_t before;
  uint64_t total;
  uint64_t mask;  // asked when (step & mask) == mask (monitor_interval_mask)

  // Returns false if the monitor asks to stop at `step` of this lane.
  bool proceed(uint64_t step) const {
    if (monitor == nullptr || (step & mask) != mask) return true;
    return monitor->proceed(static_cast<double>(before + step) / static_cast<double>(total));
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

// The SSE2 core needs GNU-style inline assembly (GCC, Clang).
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#define TOLVANE_SCRYPT_HAVE_SSE2 1
// 128-bit SSE2 vectors (every x86-64 CPU) with the diagonal layout.
bool scrypt_romix_sse2(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v, uint32_t* scratch,
                       const RomixWatch& watch);
#endif

}  // namespace tolvane
