#include "platform/cpu_features.h"

#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>

#include <cstdint>
#endif

namespace tolvane {

CpuFeatures cpu_features() {
  CpuFeatures features{false, false};
#if (defined(__x86_64__) || defined(_M_X64)) && (defined(__GNUC__) || defined(__clang__))
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_max(0, nullptr) < 7) return features;
  __cpuid_count(1, 0, eax, ebx, ecx, edx);
  const bool osxsave = (ecx >> 27) & 1;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  features.bmi2 = (ebx >> 8) & 1;
  const bool avx512f = (ebx >> 16) & 1;
  const bool avx512vl = (ebx >> 31) & 1;
  if (osxsave && avx512f && avx512vl) {
    // XCR0: the state the operating system saves and restores. AVX-512 needs
    // SSE (bit 1), AVX (2), the opmask registers (5) and both halves of the
    // ZMM registers (6, 7); a CPU that has the instructions may still run
    // under a system that does not save those, and then they fault.
    uint32_t xcr0_low = 0, xcr0_high = 0;
    __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
    constexpr uint32_t kAvx512State = (1u << 1) | (1u << 2) | (1u << 5) | (1u << 6) | (1u << 7);
    features.avx512 = (xcr0_low & kAvx512State) == kAvx512State;
  }
#endif
  return features;
}

}  // namespace tolvane
