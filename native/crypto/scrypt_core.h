// Which scryptROMix implementation ("core", crypto/scrypt_romix.h) a process
// runs. Every core gives the same bytes; they differ in speed, and which is
// fastest depends on the microarchitecture more than on the instruction sets
// it has, so the choice is measured: at the first derivation of the process
// each core that the CPU can run is timed on a small ROMix, a few rounds
// alternating, and the fastest is kept for the life of the process.
// TOLVANE_SCRYPT_CORE=<name> forces one instead (tests, benchmarks).
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "crypto/scrypt_romix.h"

namespace tolvane {

// The cores, in the order the calibration prefers them when their times are
// within its margin of the fastest.
enum class ScryptCore { kAvx512, kScalar, kSse2, kPortable };

// Returns the name of `core` as TOLVANE_SCRYPT_CORE spells it: "avx512",
// "scalar", "sse2" or "portable".
const char* scrypt_core_name(ScryptCore core);

// Returns the implementation of `core` for this build and CPU (for "scalar"
// its BMI2 build where the CPU has BMI2), or null if it cannot run here.
RomixFunction scrypt_core_function(ScryptCore core);

// The time of one calibration run of each core, as the calibration saw it.
struct ScryptCoreTime {
  ScryptCore core;
  double best_us;  // the fastest of the rounds, in microseconds
};

// What decided the process's core.
struct ScryptCoreChoice {
  ScryptCore core;
  bool forced;                        // by TOLVANE_SCRYPT_CORE
  std::vector<ScryptCoreTime> timed;  // the calibration's times; empty when forced
  double calibration_us;              // what the calibration cost in all
};

// Returns the core of this process, choosing it at the first call (thread
// safe; later calls return the same answer at once). Fails, on every call,
// with
//   "scrypt failed: TOLVANE_SCRYPT_CORE is \"<value>\", which names no core
//    (auto, avx512, scalar, sse2 or portable)"
//   "scrypt failed: TOLVANE_SCRYPT_CORE is \"<value>\", a core that this CPU
//    cannot run"
// An unset or empty TOLVANE_SCRYPT_CORE, or "auto", calibrates.
const Result<ScryptCoreChoice>& scrypt_process_core();

}  // namespace tolvane
