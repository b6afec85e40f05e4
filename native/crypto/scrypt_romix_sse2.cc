// scryptROMix with 128-bit SSE2 vectors, part of every x86-64 CPU, in the
// diagonal layout of crypto/scrypt_romix_diagonal.h. Built where the compiler
// takes GNU-style inline assembly (GCC, Clang); elsewhere x86-64 uses the
// portable core.
#include "crypto/scrypt_romix.h"

#if defined(TOLVANE_SCRYPT_HAVE_SSE2)

#define TOLVANE_ROMIX_TARGET
#include "crypto/scrypt_romix_diagonal.h"

namespace tolvane {
namespace {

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

}  // namespace

bool scrypt_romix_sse2(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v, uint32_t* scratch,
                       const RomixWatch& watch) {
  return romix_diagonal<salsa20_8>(block, r, log2_n, v, scratch, watch);
}

}  // namespace tolvane

#endif
