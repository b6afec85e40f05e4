// scryptROMix in portable C++. Blocks are held as 32-bit words in the
// standard Salsa20 order; bytes are converted at the edges only.

#include "crypto/declassify.h"
#include "crypto/scrypt_romix.h"

namespace tolvane {
namespace {

constexpr size_t kWordsPerSalsaBlock = 16;

inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// The Salsa20 quarter-round on (a, b, c, d).
inline void quarter_round(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d) {
  b ^= rotl(a + d, 7);
  c ^= rotl(b + a, 9);
  d ^= rotl(c + b, 13);
  a ^= rotl(d + c, 18);
}

// out = Salsa20/8(prev XOR in XOR mask), with kMasked false the mask is absent.
// The state lives in locals only; `out` may not overlap the inputs.
template <bool kMasked>
inline void salsa20_8_xor(const uint32_t* prev, const uint32_t* in, const uint32_t* mask,
                          uint32_t* out) {
  uint32_t s[kWordsPerSalsaBlock];
  for (size_t k = 0; k < kWordsPerSalsaBlock; ++k) {
    s[k] = prev[k] ^ in[k];
    if constexpr (kMasked) s[k] ^= mask[k];
  }
  uint32_t x0 = s[0], x1 = s[1], x2 = s[2], x3 = s[3];
  uint32_t x4 = s[4], x5 = s[5], x6 = s[6], x7 = s[7];
  uint32_t x8 = s[8], x9 = s[9], x10 = s[10], x11 = s[11];
  uint32_t x12 = s[12], x13 = s[13], x14 = s[14], x15 = s[15];
  for (int round = 0; round < 8; round += 2) {
    // Columns, then rows: the four quarter-rounds of each half are independent.
    quarter_round(x0, x4, x8, x12);
    quarter_round(x5, x9, x13, x1);
    quarter_round(x10, x14, x2, x6);
    quarter_round(x15, x3, x7, x11);
    quarter_round(x0, x1, x2, x3);
    quarter_round(x5, x6, x7, x4);
    quarter_round(x10, x11, x8, x9);
    quarter_round(x15, x12, x13, x14);
  }
  // clang-format off
  out[0] = s[0] + x0;    out[1] = s[1] + x1;    out[2] = s[2] + x2;    out[3] = s[3] + x3;
  out[4] = s[4] + x4;    out[5] = s[5] + x5;    out[6] = s[6] + x6;    out[7] = s[7] + x7;
  out[8] = s[8] + x8;    out[9] = s[9] + x9;    out[10] = s[10] + x10; out[11] = s[11] + x11;
  out[12] = s[12] + x12; out[13] = s[13] + x13; out[14] = s[14] + x14; out[15] = s[15] + x15;
  // clang-format on
}

// out = scryptBlockMix(in XOR mask) for 2r Salsa blocks; with kMasked false
// the mask is absent. The output order (even blocks first, then odd) comes
// from where each result is written, and the running state is the block just
// written, so nothing is copied.
template <bool kMasked>
void block_mix(const uint32_t* in, const uint32_t* mask, uint32_t* out, uint32_t r) {
  constexpr uint32_t kZero[kWordsPerSalsaBlock] = {};
  const size_t last = (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  // The state starts as in[2r-1] XOR mask[2r-1]: fold it into the first step.
  uint32_t first[kWordsPerSalsaBlock];
  for (size_t k = 0; k < kWordsPerSalsaBlock; ++k) {
    first[k] = in[last + k];
    if constexpr (kMasked) first[k] ^= mask[last + k];
  }
  const uint32_t* prev = first;
  for (size_t i = 0; i < 2 * size_t{r}; ++i) {
    uint32_t* out_i = out + (i / 2 + (i & 1) * r) * kWordsPerSalsaBlock;
    salsa20_8_xor<kMasked>(prev, in + i * kWordsPerSalsaBlock,
                           kMasked ? mask + i * kWordsPerSalsaBlock : kZero, out_i);
    prev = out_i;
  }
}

// Integerify mod N: the index of the next block of V to read. It depends on
// the password, as scrypt means it to: declassified for the constant-time
// check, which then shows that nothing else does.
inline uint64_t next_index(const uint32_t* x, uint32_t r, uint64_t n) {
  const uint32_t* last = x + (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  uint64_t j = (uint64_t{last[0]} | uint64_t{last[1]} << 32) & (n - 1);
  declassify(&j, sizeof j);
  return j;
}

}  // namespace

bool scrypt_romix_portable(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                           uint32_t* scratch, const RomixWatch& watch) {
  const size_t words = 32 * size_t{r};
  const uint64_t n = uint64_t{1} << log2_n;
  uint32_t* x = scratch;
  uint32_t* y = scratch + words;

  // V[0] = block; V[i] = BlockMix(V[i-1]); X = BlockMix(V[N-1]).
  for (size_t k = 0; k < words; ++k) v[k] = load_le32(block + 4 * k);
  for (uint64_t i = 0; i + 1 < n; ++i) {
    if (!watch.proceed(i)) return false;
    block_mix<false>(v + i * words, nullptr, v + (i + 1) * words, r);
  }
  if (!watch.proceed(n - 1)) return false;
  block_mix<false>(v + (n - 1) * words, nullptr, x, r);

  // N times X = BlockMix(X XOR V[Integerify(X) mod N]), alternating X and Y.
  for (uint64_t i = 0; i < n; ++i) {
    if (!watch.proceed(n + i)) return false;
    const uint64_t j = next_index(x, r, n);
    prefetch_block(v + j * words, r);
    block_mix<true>(x, v + j * words, y, r);
    uint32_t* t = x;
    x = y;
    y = t;
  }
  for (size_t k = 0; k < words; ++k) store_le32(block + 4 * k, x[k]);
  return true;
}

}  // namespace tolvane
