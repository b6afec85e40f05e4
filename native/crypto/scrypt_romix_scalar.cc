// scryptROMix for wide out-of-order x86-64 CPUs, in general registers: the
// 16 words of the Salsa20/8 state live in registers as far as they go, and
// the four quarter-rounds of each half round run step by step, interleaved,
// so that four independent chains of add, rotate and xor keep four ALUs
// busy. A step costs three cycles of latency (one each), against six or more
// for a vector step on CPUs whose vector integer operations take two.
//
// Two builds. With BMI2 (rorx rotates into a fresh register in one
// instruction), BlockMix is generated assembly (scrypt_block_mix_rorx.h,
// where its script says how the registers are given out), so that the
// prebuilds' compiler does not decide the speed: 256 ROMix runs of N = 2^10
// on AMD family 26 took 289 ms against 307 for this file's C++ built by
// Clang 14 -O3 (the prebuilds' kind of compiler), and 298 against 302 by
// GCC 12 -O3, in the same runs. Without BMI2, the C++ below: the state in
// locals, and what does not fit the 15 usable registers spilled by the
// compiler to the stack, where AMD's recent cores forward a store to its
// reload almost for free (memory renaming). Storing each call's input into
// the output block instead, to be added to in place, measured 10 % slower
// for a whole derivation (504 against 457 ms): the first ROMix phase then
// writes each new block of the working array twice.
#include "crypto/scrypt_romix.h"

#if defined(TOLVANE_SCRYPT_HAVE_SCALAR)

#include <cstddef>
#include <cstdint>

#include "crypto/declassify.h"

#define TOLVANE_ALWAYS_INLINE inline __attribute__((always_inline))

namespace tolvane {
namespace {

constexpr size_t kWordsPerSalsaBlock = 16;

// What the generated BlockMix reads: the field order is its offsets.
struct BlockMixRorx {
  const uint32_t* in;     // 2r Salsa blocks
  const uint32_t* mask;   // 2r Salsa blocks XORed into `in` (masked form only)
  uint32_t* even;         // out: where the results of calls 0, 2, 4, ... go
  uint32_t* odd;          // out: where the results of calls 1, 3, 5, ... go
  uint64_t pairs;         // r
  const uint32_t* first;  // the running state to begin with: in[2r-1] (XOR mask[2r-1])
};

#include "crypto/scrypt_block_mix_rorx.h"

TOLVANE_ALWAYS_INLINE uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// out = Salsa20/8(prev XOR in XOR mask), the mask absent when kMasked is
// false. `out` may not overlap the inputs; it is written once.
template <bool kMasked>
TOLVANE_ALWAYS_INLINE void salsa20_8_xor(const uint32_t* prev, const uint32_t* in,
                                         const uint32_t* mask, uint32_t* out) {
  uint32_t s[kWordsPerSalsaBlock];
  for (size_t k = 0; k < kWordsPerSalsaBlock; ++k) {
    s[k] = prev[k] ^ in[k];
    if constexpr (kMasked) s[k] ^= mask[k];
  }
  uint32_t x0 = s[0], x1 = s[1], x2 = s[2], x3 = s[3];
  uint32_t x4 = s[4], x5 = s[5], x6 = s[6], x7 = s[7];
  uint32_t x8 = s[8], x9 = s[9], x10 = s[10], x11 = s[11];
  uint32_t x12 = s[12], x13 = s[13], x14 = s[14], x15 = s[15];
  for (int double_round = 0; double_round < 4; ++double_round) {
    // clang-format off
    // Columns: quarter-rounds (0 4 8 12), (5 9 13 1), (10 14 2 6), (15 3 7 11).
    x4 ^= rotl(x0 + x12, 7);   x9 ^= rotl(x5 + x1, 7);    x14 ^= rotl(x10 + x6, 7);  x3 ^= rotl(x15 + x11, 7);
    x8 ^= rotl(x4 + x0, 9);    x13 ^= rotl(x9 + x5, 9);   x2 ^= rotl(x14 + x10, 9);  x7 ^= rotl(x3 + x15, 9);
    x12 ^= rotl(x8 + x4, 13);  x1 ^= rotl(x13 + x9, 13);  x6 ^= rotl(x2 + x14, 13);  x11 ^= rotl(x7 + x3, 13);
    x0 ^= rotl(x12 + x8, 18);  x5 ^= rotl(x1 + x13, 18);  x10 ^= rotl(x6 + x2, 18);  x15 ^= rotl(x11 + x7, 18);
    // Rows: quarter-rounds (0 1 2 3), (5 6 7 4), (10 11 8 9), (15 12 13 14).
    x1 ^= rotl(x0 + x3, 7);    x6 ^= rotl(x5 + x4, 7);    x11 ^= rotl(x10 + x9, 7);  x12 ^= rotl(x15 + x14, 7);
    x2 ^= rotl(x1 + x0, 9);    x7 ^= rotl(x6 + x5, 9);    x8 ^= rotl(x11 + x10, 9);  x13 ^= rotl(x12 + x15, 9);
    x3 ^= rotl(x2 + x1, 13);   x4 ^= rotl(x7 + x6, 13);   x9 ^= rotl(x8 + x11, 13);  x14 ^= rotl(x13 + x12, 13);
    x0 ^= rotl(x3 + x2, 18);   x5 ^= rotl(x4 + x7, 18);   x10 ^= rotl(x9 + x8, 18);  x15 ^= rotl(x14 + x13, 18);
    // clang-format on
  }
  // clang-format off
  out[0] = s[0] + x0;    out[1] = s[1] + x1;    out[2] = s[2] + x2;    out[3] = s[3] + x3;
  out[4] = s[4] + x4;    out[5] = s[5] + x5;    out[6] = s[6] + x6;    out[7] = s[7] + x7;
  out[8] = s[8] + x8;    out[9] = s[9] + x9;    out[10] = s[10] + x10; out[11] = s[11] + x11;
  out[12] = s[12] + x12; out[13] = s[13] + x13; out[14] = s[14] + x14; out[15] = s[15] + x15;
  // clang-format on
}

// first = in[2r-1] XOR mask[2r-1] (the mask absent when kMasked is false):
// BlockMix's running state to begin with.
template <bool kMasked>
TOLVANE_ALWAYS_INLINE void first_state(const uint32_t* in, const uint32_t* mask, uint32_t r,
                                       uint32_t* first) {
  const size_t last = (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  for (size_t k = 0; k < kWordsPerSalsaBlock; ++k) {
    first[k] = in[last + k];
    if constexpr (kMasked) first[k] ^= mask[last + k];
  }
}

// out = scryptBlockMix(in XOR mask) for 2r Salsa blocks; with kMasked false
// the mask is absent. Each result is written straight into its place in the
// even-then-odd output order and is the next block's running state.
template <bool kMasked>
TOLVANE_ALWAYS_INLINE void block_mix(const uint32_t* in, const uint32_t* mask, uint32_t* out,
                                     uint32_t r) {
  uint32_t first[kWordsPerSalsaBlock];
  first_state<kMasked>(in, mask, r, first);
  const uint32_t* prev = first;
  for (size_t i = 0; i < 2 * size_t{r}; ++i) {
    uint32_t* out_i = out + (i / 2 + (i & 1) * r) * kWordsPerSalsaBlock;
    salsa20_8_xor<kMasked>(prev, in + i * kWordsPerSalsaBlock,
                           kMasked ? mask + i * kWordsPerSalsaBlock : nullptr, out_i);
    prev = out_i;
  }
}

// Integerify mod N: the index of the next block of V to read. It depends on
// the password, as scrypt means it to: declassified for the constant-time
// check, which then shows that nothing else does.
TOLVANE_ALWAYS_INLINE uint64_t next_index(const uint32_t* x, uint32_t r, uint64_t n) {
  const uint32_t* last = x + (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  uint64_t j = (uint64_t{last[0]} | uint64_t{last[1]} << 32) & (n - 1);
  declassify(&j, sizeof j);
  return j;
}

// BlockMix by the generated assembly (kRorx) or by the C++ above.
template <bool kRorx, bool kMasked>
TOLVANE_ALWAYS_INLINE void mix(const uint32_t* in, const uint32_t* mask, uint32_t* out,
                               uint32_t r) {
  if constexpr (kRorx) {
    uint32_t first[kWordsPerSalsaBlock];
    first_state<kMasked>(in, mask, r, first);
    BlockMixRorx job{in, mask, out, out + size_t{r} * kWordsPerSalsaBlock, r, first};
    if constexpr (kMasked) {
      block_mix_rorx_masked(&job);
    } else {
      block_mix_rorx(&job);
    }
  } else {
    block_mix<kMasked>(in, mask, out, r);
  }
}

template <bool kRorx>
TOLVANE_ALWAYS_INLINE bool romix(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                                 uint32_t* scratch, const RomixWatch& watch) {
  const size_t words = 32 * size_t{r};
  const uint64_t n = uint64_t{1} << log2_n;
  uint32_t* x = scratch;
  uint32_t* y = scratch + words;

  for (size_t k = 0; k < words; ++k) v[k] = load_le32(block + 4 * k);
  for (uint64_t i = 0; i + 1 < n; ++i) {
    if (!watch.proceed(i)) return false;
    mix<kRorx, false>(v + i * words, nullptr, v + (i + 1) * words, r);
  }
  if (!watch.proceed(n - 1)) return false;
  mix<kRorx, false>(v + (n - 1) * words, nullptr, x, r);

  uint64_t j = next_index(x, r, n);
  for (uint64_t i = 0; i < n; ++i) {
    if (!watch.proceed(n + i)) return false;
    prefetch_block(v + j * words, r);
    mix<kRorx, true>(x, v + j * words, y, r);
    j = next_index(y, r, n);
    uint32_t* t = x;
    x = y;
    y = t;
  }
  for (size_t k = 0; k < words; ++k) store_le32(block + 4 * k, x[k]);
  return true;
}

}  // namespace

bool scrypt_romix_scalar(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                         uint32_t* scratch, const RomixWatch& watch) {
  return romix<false>(block, r, log2_n, v, scratch, watch);
}

// Only where the CPU has BMI2: the assembly's rotates are rorx.
bool scrypt_romix_scalar_bmi2(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                              uint32_t* scratch, const RomixWatch& watch) {
  return romix<true>(block, r, log2_n, v, scratch, watch);
}

}  // namespace tolvane

#endif
