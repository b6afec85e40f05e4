// scryptROMix with 128-bit SSE2 vectors, part of every x86-64 CPU. Built
// where the compiler takes GNU-style inline assembly (GCC, Clang); elsewhere
// x86-64 uses the portable core.
//
// Layout: inside the working array and the scratch every 64-byte Salsa block
// is stored "shuffled", standard word i at position shuffled_position(i), so
// that each vector holds one diagonal of the 4 x 4 state and a quarter-round
// step runs on all four columns (or rows) at once. Blocks are converted only
// when entering and leaving ROMix.
#include "crypto/scrypt_romix.h"

#if defined(TOLVANE_SCRYPT_HAVE_SSE2)

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstddef>
#include <cstdint>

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

// One quarter-round step on whole vectors, b ^= rotl(a + d, k), as assembly
// text for the block below. Operands %4 and %5 are scratch. The order is
// deliberate: on CPUs with one vector shift port the left shift issues first
// and is folded into b while the right shift runs, so a step costs four
// cycles of latency instead of five. Compilers, left to themselves, combine
// the two shifts first.
// clang-format off
#define TOLVANE_SALSA_STEP(a, b, d, k, k_complement) \
  "movdqa " a ", %4\n\t"                             \
  "paddd " d ", %4\n\t"                              \
  "movdqa %4, %5\n\t"                                \
  "pslld $" #k ", %5\n\t"                            \
  "psrld $" #k_complement ", %4\n\t"                 \
  "pxor %5, " b "\n\t"                               \
  "pxor %4, " b "\n\t"
// clang-format on

// s = Salsa20/8(s). %0..%3 hold the diagonals x0..x3; %6 counts double rounds.
inline void salsa20_8(SalsaState& s) {
  __m128i x0 = s.x0, x1 = s.x1, x2 = s.x2, x3 = s.x3;
  __m128i t, u;
  uint32_t rounds;
  // clang-format off
  __asm__(
      "movl $4, %6\n\t"
      "1:\n\t"
      // Column round.
      TOLVANE_SALSA_STEP("%0", "%1", "%3", 7, 25)
      TOLVANE_SALSA_STEP("%1", "%2", "%0", 9, 23)
      TOLVANE_SALSA_STEP("%2", "%3", "%1", 13, 19)
      TOLVANE_SALSA_STEP("%3", "%0", "%2", 18, 14)
      // Turn the diagonals so that the lanes hold rows.
      "pshufd $0x93, %1, %1\n\t"
      "pshufd $0x4e, %2, %2\n\t"
      "pshufd $0x39, %3, %3\n\t"
      // Row round.
      TOLVANE_SALSA_STEP("%0", "%3", "%1", 7, 25)
      TOLVANE_SALSA_STEP("%3", "%2", "%0", 9, 23)
      TOLVANE_SALSA_STEP("%2", "%1", "%3", 13, 19)
      TOLVANE_SALSA_STEP("%1", "%0", "%2", 18, 14)
      // And back.
      "pshufd $0x39, %1, %1\n\t"
      "pshufd $0x4e, %2, %2\n\t"
      "pshufd $0x93, %3, %3\n\t"
      "decl %6\n\t"
      "jnz 1b\n\t"
      : "+x"(x0), "+x"(x1), "+x"(x2), "+x"(x3), "=&x"(t), "=&x"(u), "=&r"(rounds)
      :
      : "cc");
  // clang-format on
  s.x0 = _mm_add_epi32(s.x0, x0);
  s.x1 = _mm_add_epi32(s.x1, x1);
  s.x2 = _mm_add_epi32(s.x2, x2);
  s.x3 = _mm_add_epi32(s.x3, x3);
}
#undef TOLVANE_SALSA_STEP

// out = scryptBlockMix(in XOR mask), mask absent when kMasked is false. The
// state stays in registers from one Salsa block to the next; each result is
// stored once, straight into its place in the even-then-odd output order.
template <bool kMasked>
inline void block_mix(const uint32_t* in, const uint32_t* mask, uint32_t* out, uint32_t r) {
  const size_t last = (2 * size_t{r} - 1) * kWordsPerSalsaBlock;
  SalsaState s = load_block(in + last);
  if constexpr (kMasked) xor_block(s, mask + last);
  for (size_t i = 0; i < 2 * size_t{r}; ++i) {
    xor_block(s, in + i * kWordsPerSalsaBlock);
    if constexpr (kMasked) xor_block(s, mask + i * kWordsPerSalsaBlock);
    salsa20_8(s);
    store_block(out + (i / 2 + (i & 1) * r) * kWordsPerSalsaBlock, s);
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

bool scrypt_romix_sse2(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v, uint32_t* scratch,
                       const RomixWatch& watch) {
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
    block_mix<false>(v + i * words, nullptr, v + (i + 1) * words, r);
  }
  block_mix<false>(v + (n - 1) * words, nullptr, x, r);

  uint64_t j = integerify(x, r) & (n - 1);
  for (uint64_t i = 0; i < n; ++i) {
    if (!watch.proceed(n + i)) return false;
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
  return true;
}

}  // namespace tolvane

#endif
