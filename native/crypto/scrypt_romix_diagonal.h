// The ROMix driver of the vector cores (scrypt_romix_sse2.cc,
// scrypt_romix_avx512.cc): everything but the Salsa20/8 core itself, which
// each file passes in. Included by those files only, each defining
// TOLVANE_ROMIX_TARGET first (a GCC/Clang target attribute, or nothing), so
// that the whole driver is compiled for the instruction set of its core and
// the core inlines into it; everything here has internal linkage.
//
// Layout: inside the working array and the scratch every 64-byte Salsa block
// is stored "shuffled", standard word i at position shuffled_position(i), so
// that each vector holds one diagonal of the 4 x 4 state and a quarter-round
// step runs on all four columns (or rows) at once. Blocks are converted only
// when entering and leaving ROMix.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

#include "crypto/declassify.h"
#include "crypto/scrypt_romix.h"

#ifndef TOLVANE_ROMIX_TARGET
#error "define TOLVANE_ROMIX_TARGET before including scrypt_romix_diagonal.h"
#endif

namespace tolvane {
namespace {

constexpr size_t kWordsPerSalsaBlock = 16;

// Shuffled position k holds standard word 5k mod 16: vector 0 = (x0, x5, x10,
// x15), 1 = (x4, x9, x14, x3), 2 = (x8, x13, x2, x7), 3 = (x12, x1, x6, x11).
// So word i sits at position 13i mod 16 (13 is the inverse of 5 mod 16).
constexpr unsigned shuffled_position(unsigned i) { return (i * 13) % 16; }

// The Salsa20/8 state as four diagonal vectors.
struct SalsaState {
  __m128i x0, x1, x2, x3;
};

// A Salsa20/8 core: s = Salsa20/8(s).
using SalsaCore = void (*)(SalsaState& s);

TOLVANE_ROMIX_TARGET inline SalsaState load_block(const uint32_t* p) {
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  return {_mm_load_si128(v), _mm_load_si128(v + 1), _mm_load_si128(v + 2), _mm_load_si128(v + 3)};
}

TOLVANE_ROMIX_TARGET inline void xor_block(SalsaState& s, const uint32_t* p) {
  const SalsaState b = load_block(p);
  s.x0 = _mm_xor_si128(s.x0, b.x0);
  s.x1 = _mm_xor_si128(s.x1, b.x1);
  s.x2 = _mm_xor_si128(s.x2, b.x2);
  s.x3 = _mm_xor_si128(s.x3, b.x3);
}

TOLVANE_ROMIX_TARGET inline void store_block(uint32_t* p, const SalsaState& s) {
  __m128i* v = reinterpret_cast<__m128i*>(p);
  _mm_store_si128(v, s.x0);
  _mm_store_si128(v + 1, s.x1);
  _mm_store_si128(v + 2, s.x2);
  _mm_store_si128(v + 3, s.x3);
}

// out = scryptBlockMix(in XOR mask), mask absent when kMasked is false. The
// state stays in registers from one Salsa block to the next; each result is
// stored once, straight into its place in the even-then-odd output order.
template <SalsaCore kSalsa, bool kMasked>
TOLVANE_ROMIX_TARGET inline void block_mix(const uint32_t* in, const uint32_t* mask, uint32_t* out,
                                           uint32_t r) {
  const size_t last = (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  SalsaState s = load_block(in + last);
  if constexpr (kMasked) xor_block(s, mask + last);
  for (size_t i = 0; i < 2 * size_t{r}; ++i) {
    xor_block(s, in + i * kWordsPerSalsaBlock);
    if constexpr (kMasked) xor_block(s, mask + i * kWordsPerSalsaBlock);
    kSalsa(s);
    store_block(out + (i / 2 + (i & 1) * r) * kWordsPerSalsaBlock, s);
  }
}

// Integerify in the shuffled layout, reduced mod N: the index of the next
// block of V to read. Standard words 0 and 1 of the last Salsa block are at
// positions 0 and 13. The index depends on the password, as scrypt means it
// to: it is declassified for the constant-time check, which then shows that
// nothing else does.
TOLVANE_ROMIX_TARGET inline uint64_t next_index(const uint32_t* x, uint32_t r, uint64_t n) {
  const uint32_t* last = x + (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  uint64_t j =
      (uint64_t{last[shuffled_position(0)]} | uint64_t{last[shuffled_position(1)]} << 32) & (n - 1);
  declassify(&j, sizeof j);
  return j;
}

// scryptROMix with the core kSalsa; the arguments and result are those of
// RomixFunction (crypto/scrypt_romix.h).
template <SalsaCore kSalsa>
TOLVANE_ROMIX_TARGET bool romix_diagonal(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                                         uint32_t* scratch, const RomixWatch& watch) {
  const size_t words = 32 * size_t{r};
  const uint64_t n = uint64_t{1} << log2_n;
  uint32_t* x = scratch;
  uint32_t* y = scratch + words;

  for (size_t k = 0; k < words; ++k) {
    const size_t base = k & ~size_t{15};
    v[base + shuffled_position(k & 15)] = load_le32(block + 4 * k);
  }
  for (uint64_t i = 0; i + 1 < n; ++i) {
    if (!watch.proceed(i)) return false;
    block_mix<kSalsa, false>(v + i * words, nullptr, v + (i + 1) * words, r);
  }
  if (!watch.proceed(n - 1)) return false;
  block_mix<kSalsa, false>(v + (n - 1) * words, nullptr, x, r);

  uint64_t j = next_index(x, r, n);
  for (uint64_t i = 0; i < n; ++i) {
    if (!watch.proceed(n + i)) return false;
    block_mix<kSalsa, true>(x, v + j * words, y, r);
    j = next_index(y, r, n);
    prefetch_block(v + j * words, r);
    uint32_t* t = x;
    x = y;
    y = t;
  }

  for (size_t k = 0; k < words; ++k) {
    const size_t base = k & ~size_t{15};
    store_le32(block + 4 * k, x[base + shuffled_position(k & 15)]);
  }
  return true;
}

}  // namespace
}  // namespace tolvane
