// scryptROMix in the SSE2 core's diagonal layout (crypto/scrypt_romix_diagonal.h)
// with two instructions of AVX-512 VL on 128-bit vectors: vprold, a rotate in
// one instruction, and three-operand forms, so a quarter-round step is an
// add, a rotate and a xor (three dependent instructions) where SSE2 needs
// five and a copy. Compiled for AVX-512 through target attributes, function
// by function, so the rest of the build stays baseline x86-64; only called
// where cpu_features() reports AVX-512 (crypto/scrypt_core.cc).
#include "crypto/scrypt_romix.h"

#if defined(TOLVANE_SCRYPT_HAVE_AVX512)

#include <immintrin.h>

#define TOLVANE_ROMIX_TARGET __attribute__((target("avx512f,avx512vl")))
#include "crypto/scrypt_romix_diagonal.h"

namespace tolvane {
namespace {

// b ^= rotl(a + d, k) on whole diagonals.
#define TOLVANE_SALSA_STEP(a, b, d, k) b = _mm_xor_si128(b, _mm_rol_epi32(_mm_add_epi32(a, d), k))

// s = Salsa20/8(s).
TOLVANE_ROMIX_TARGET inline void salsa20_8(SalsaState& s) {
  __m128i x0 = s.x0, x1 = s.x1, x2 = s.x2, x3 = s.x3;
  for (int double_round = 0; double_round < 4; ++double_round) {
    // Column round.
    TOLVANE_SALSA_STEP(x0, x1, x3, 7);
    TOLVANE_SALSA_STEP(x1, x2, x0, 9);
    TOLVANE_SALSA_STEP(x2, x3, x1, 13);
    TOLVANE_SALSA_STEP(x3, x0, x2, 18);
    // Turn the diagonals so that the lanes hold rows.
    x1 = _mm_shuffle_epi32(x1, 0x93);
    x2 = _mm_shuffle_epi32(x2, 0x4e);
    x3 = _mm_shuffle_epi32(x3, 0x39);
    // Row round.
    TOLVANE_SALSA_STEP(x0, x3, x1, 7);
    TOLVANE_SALSA_STEP(x3, x2, x0, 9);
    TOLVANE_SALSA_STEP(x2, x1, x3, 13);
    TOLVANE_SALSA_STEP(x1, x0, x2, 18);
    // And back.
    x1 = _mm_shuffle_epi32(x1, 0x39);
    x2 = _mm_shuffle_epi32(x2, 0x4e);
    x3 = _mm_shuffle_epi32(x3, 0x93);
  }
  s.x0 = _mm_add_epi32(s.x0, x0);
  s.x1 = _mm_add_epi32(s.x1, x1);
  s.x2 = _mm_add_epi32(s.x2, x2);
  s.x3 = _mm_add_epi32(s.x3, x3);
}
#undef TOLVANE_SALSA_STEP

TOLVANE_ROMIX_TARGET bool romix_avx512(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                                       uint32_t* scratch, const RomixWatch& watch) {
  return romix_diagonal<salsa20_8>(block, r, log2_n, v, scratch, watch);
}

}  // namespace

// Without a target attribute of its own, so that C++ does not take it for a
// second version of the declared function; the call goes to the AVX-512 code.
bool scrypt_romix_avx512(uint8_t* block, uint32_t r, unsigned log2_n, uint32_t* v,
                         uint32_t* scratch, const RomixWatch& watch) {
  return romix_avx512(block, r, log2_n, v, scratch, watch);
}

}  // namespace tolvane

#endif
