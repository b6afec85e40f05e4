// scryptROMix with 128-bit SSE2 vectors, written once and compiled twice: by
// scrypt_romix_sse2.cc as it stands and by scrypt_romix_avx2.cc under an AVX2
// target (three-operand VEX encodings, fewer register copies). Each includer
// gets its own copy in an unnamed namespace and names the entry point through
// TOLVANE_ROMIX_ENTRY.
//
// Layout: inside the working array and the scratch every 64-byte Salsa block
// is stored "shuffled", word i of the standard order at position
// kShuffledPosition[i], so that each vector holds one diagonal of the 4 x 4
// state and a quarter-round step runs on all four columns (or rows) at once.
// Blocks are converted only when entering and leaving ROMix.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "crypto/scrypt_romix.h"

namespace tolvane {
namespace {

constexpr size_t kWordsPerSalsaBlock = 16;

// Shuffled position k holds standard word 5k mod 16: vector 0 = (x0, x5, x10,
// x15), 1 = (x4, x9, x14, x3), 2 = (x8, x13, x2, x7), 3 = (x12, x1, x6, x11).
// So word i sits at position 13i mod 16 (13 is the inverse of 5 mod 16).
constexpr unsigned shuffled_position(unsigned i) { return (i * 13) % 16; }

inline uint32_t load_le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

inline void store_le32(uint8_t* p, uint32_t w) {
  p[0] = static_cast<uint8_t>(w);
  p[1] = static_cast<uint8_t>(w >> 8);
  p[2] = static_cast<uint8_t>(w >> 16);
  p[3] = static_cast<uint8_t>(w >> 24);
}

// a XOR rotl(t, kBits). The two halves of the rotation are XORed in one after
// the other rather than ORed first: same result (they share no bits), and the
// shorter dependency on `a` lets the step finish a little earlier.
template <int kBits>
inline __m128i xor_rotl(__m128i a, __m128i t) {
  return _mm_xor_si128(_mm_xor_si128(a, _mm_slli_epi32(t, kBits)), _mm_srli_epi32(t, 32 - kBits));
}

// The Salsa20/8 state as four diagonal vectors.
struct SalsaState {
  __m128i x0, x1, x2, x3;
};

inline SalsaState load_block(const uint32_t* p) {
  const __m128i* v = reinterpret_cast<const __m128i*>(p);
  return {_mm_load_si128(v), _mm_load_si128(v + 1), _mm_load_si128(v + 2), _mm_load_si128(v + 3)};
}

inline void xor_block(SalsaState& s, const uint32_t* p) {
  const SalsaState b = load_block(p);
  s.x0 = _mm_xor_si128(s.x0, b.x0);
  s.x1 = _mm_xor_si128(s.x1, b.x1);
  s.x2 = _mm_xor_si128(s.x2, b.x2);
  s.x3 = _mm_xor_si128(s.x3, b.x3);
}

inline void store_block(uint32_t* p, const SalsaState& s) {
  __m128i* v = reinterpret_cast<__m128i*>(p);
  _mm_store_si128(v, s.x0);
  _mm_store_si128(v + 1, s.x1);
  _mm_store_si128(v + 2, s.x2);
  _mm_store_si128(v + 3, s.x3);
}

// s = Salsa20/8(s).
inline void salsa20_8(SalsaState& s) {
  __m128i x0 = s.x0, x1 = s.x1, x2 = s.x2, x3 = s.x3;
  for (int round = 0; round < 8; round += 2) {
    // Column round: the four columns in the four lanes.
    x1 = xor_rotl<7>(x1, _mm_add_epi32(x0, x3));
    x2 = xor_rotl<9>(x2, _mm_add_epi32(x1, x0));
    x3 = xor_rotl<13>(x3, _mm_add_epi32(x2, x1));
    x0 = xor_rotl<18>(x0, _mm_add_epi32(x3, x2));
    // Turn the diagonals so that the lanes hold rows: x1, x2, x3 by 1, 2, 3.
    x1 = _mm_shuffle_epi32(x1, 0x93);
    x2 = _mm_shuffle_epi32(x2, 0x4E);
    x3 = _mm_shuffle_epi32(x3, 0x39);
    // Row round.
    x3 = xor_rotl<7>(x3, _mm_add_epi32(x0, x1));
    x2 = xor_rotl<9>(x2, _mm_add_epi32(x3, x0));
    x1 = xor_rotl<13>(x1, _mm_add_epi32(x2, x3));
    x0 = xor_rotl<18>(x0, _mm_add_epi32(x1, x2));
    // And back.
    x1 = _mm_shuffle_epi32(x1, 0x39);
    x2 = _mm_shuffle_epi32(x2, 0x4E);
    x3 = _mm_shuffle_epi32(x3, 0x93);
  }
  s.x0 = _mm_add_epi32(s.x0, x0);
  s.x1 = _mm_add_epi32(s.x1, x1);
  s.x2 = _mm_add_epi32(s.x2, x2);
  s.x3 = _mm_add_epi32(s.x3, x3);
}

// out = scryptBlockMix(in XOR mask), mask absent when kMasked is false. The
// state stays in registers from one Salsa block to the next; each result is
// stored once, straight into its place in the even-then-odd output order.
template <bool kMasked>
inline void block_mix(const uint32_t* in, const uint32_t* mask, uint32_t* out, uint32_t r) {
  const size_t last = (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  SalsaState s = load_block(in + last);
  if constexpr (kMasked) xor_block(s, mask + last);
  for (size_t i = 0; i < 2 * size_t{r}; i += 2) {
    xor_block(s, in + i * kWordsPerSalsaBlock);
    if constexpr (kMasked) xor_block(s, mask + i * kWordsPerSalsaBlock);
    salsa20_8(s);
    store_block(out + (i / 2) * kWordsPerSalsaBlock, s);
    xor_block(s, in + (i + 1) * kWordsPerSalsaBlock);
    if constexpr (kMasked) xor_block(s, mask + (i + 1) * kWordsPerSalsaBlock);
    salsa20_8(s);
    store_block(out + (r + i / 2) * kWordsPerSalsaBlock, s);
  }
}

// Integerify in the shuffled layout: standard words 0 and 1 of the last Salsa
// block are at positions 0 and 13.
inline uint64_t integerify(const uint32_t* x, uint32_t r) {
  const uint32_t* last = x + (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  return uint64_t{last[shuffled_position(0)]} | uint64_t{last[shuffled_position(1)]} << 32;
}

// Asks for the 2r cache lines of the block at `p` in the order block_mix reads
// them: the last Salsa block first.
inline void prefetch_block(const uint32_t* p, uint32_t r) {
  const char* bytes = reinterpret_cast<const char*>(p);
  const size_t lines = 2 * size_t{r};
  _mm_prefetch(bytes + (lines - 1) * 64, _MM_HINT_T0);
  for (size_t i = 0; i + 1 < lines; ++i) _mm_prefetch(bytes + i * 64, _MM_HINT_T0);
}

}  // namespace

void TOLVANE_ROMIX_ENTRY(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                         uint32_t* scratch) {
  const size_t words = 32 * size_t{r};
  const uint64_t n = uint64_t{1} << log2_n;
  uint32_t* x = scratch;
  uint32_t* y = scratch + words;

  for (size_t k = 0; k < words; ++k) {
    const size_t base = k & ~size_t{15};
    v[base + shuffled_position(k & 15)] = load_le32(block + 4 * k);
  }
  for (uint64_t i = 0; i + 1 < n; ++i) {
    block_mix<false>(v + i * words, nullptr, v + (i + 1) * words, r);
  }
  block_mix<false>(v + (n - 1) * words, nullptr, x, r);

  uint64_t j = integerify(x, r) & (n - 1);
  for (uint64_t i = 0; i < n; ++i) {
    block_mix<true>(x, v + j * words, y, r);
    j = integerify(y, r) & (n - 1);
    prefetch_block(v + j * words, r);
    uint32_t* t = x;
    x = y;
    y = t;
  }

  for (size_t k = 0; k < words; ++k) {
    const size_t base = k & ~size_t{15};
    store_le32(block + 4 * k, x[base + shuffled_position(k & 15)]);
  }
}

}  // namespace tolvane
