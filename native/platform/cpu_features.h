// What the CPU that runs this process can execute, for choosing a scrypt
// mixing core. The one place that asks the processor (CPUID) and the
// operating system (XGETBV) about instruction sets.
#pragma once

namespace tolvane {

struct CpuFeatures {
  bool bmi2;    // BMI2 (rorx, among others)
  bool avx512;  // AVX-512 F and VL, and the operating system saves the
                // opmask and ZMM state on a context switch
};

// Returns the features of this CPU; all false on a CPU other than x86-64 or
// where the compiler cannot ask (not GCC or Clang). Cheap, but the scrypt
// core is chosen once per process, so it is called about once.
CpuFeatures cpu_features();

}  // namespace tolvane
