#include "crypto/scrypt_core.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/cpu_features.h"
#include "platform/environment.h"

namespace tolvane {
namespace {

struct CoreEntry {
  ScryptCore core;
  const char* name;
};

// Every core, in the calibration's order of preference.
constexpr CoreEntry kCores[] = {
    {ScryptCore::kAvx512, "avx512"},
    {ScryptCore::kScalar, "scalar"},
    {ScryptCore::kSse2, "sse2"},
    {ScryptCore::kPortable, "portable"},
};

// The calibration's ROMix: r = 8 as in every document, N = 32, so that the
// 32 KiB array stays in the L2 cache and the times are the cores' own, and
// one run is 1024 Salsa20/8 blocks (40 to 80 microseconds).
constexpr uint32_t kCalibrationR = 8;
constexpr unsigned kCalibrationLog2N = 5;
constexpr size_t kCalibrationBlock = 128 * kCalibrationR;
// Rounds that each time every core once, in turn; the fastest round of each
// core counts, so that an interruption spoils one round and not the choice.
constexpr int kCalibrationRounds = 5;
// A core within this fraction of the fastest counts as fast as it, and the
// one first in kCores among those wins: two cores that run alike on a CPU
// then give the same choice run after run.
constexpr double kCalibrationMargin = 0.03;

// The calibration's memory: fixed, public content, used by one thread at a
// time (the choice is made once, under the static initialisation's lock).
alignas(64) uint32_t calibration_array[(kCalibrationBlock << kCalibrationLog2N) / 4];
alignas(64) uint32_t calibration_scratch[2 * kCalibrationBlock / 4];
alignas(64) uint8_t calibration_block[kCalibrationBlock];

// The microseconds of one calibration run of `romix`.
double time_one_run(RomixFunction romix) {
  std::memset(calibration_block, 0x5c, sizeof calibration_block);
  const RomixWatch unwatched{nullptr, 0, 0, 0};
  const auto start = std::chrono::steady_clock::now();
  (void)romix(calibration_block, kCalibrationR, kCalibrationLog2N, calibration_array,
              calibration_scratch, unwatched);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::micro>(end - start).count();
}

ScryptCoreChoice calibrate() {
  const auto start = std::chrono::steady_clock::now();
  ScryptCoreChoice choice{ScryptCore::kPortable, false, {}, 0};
  std::vector<RomixFunction> functions;
  for (const CoreEntry& entry : kCores) {
    if (RomixFunction romix = scrypt_core_function(entry.core)) {
      choice.timed.push_back({entry.core, 1e300});
      functions.push_back(romix);
    }
  }
  if (functions.size() == 1) {
    choice.core = choice.timed[0].core;
    choice.timed.clear();
    return choice;  // nothing to choose between
  }
  // A first round untimed: code, caches and clock speed settle.
  for (RomixFunction romix : functions) (void)time_one_run(romix);
  for (int round = 0; round < kCalibrationRounds; ++round) {
    for (size_t i = 0; i < functions.size(); ++i) {
      choice.timed[i].best_us = std::min(choice.timed[i].best_us, time_one_run(functions[i]));
    }
  }
  double fastest = 1e300;
  for (const ScryptCoreTime& t : choice.timed) fastest = std::min(fastest, t.best_us);
  for (const ScryptCoreTime& t : choice.timed) {
    if (t.best_us <= fastest * (1 + kCalibrationMargin)) {
      choice.core = t.core;
      break;
    }
  }
  choice.calibration_us =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  return choice;
}

Result<ScryptCoreChoice> choose() {
  const char* value = environment_variable("TOLVANE_SCRYPT_CORE");
  if (value == nullptr || *value == '\0' || std::strcmp(value, "auto") == 0) return calibrate();
  for (const CoreEntry& entry : kCores) {
    if (std::strcmp(value, entry.name) != 0) continue;
    if (scrypt_core_function(entry.core) == nullptr) {
      return fail(std::string("scrypt failed: TOLVANE_SCRYPT_CORE is \"") + value +
                  "\", a core that this CPU cannot run");
    }
    return ScryptCoreChoice{entry.core, true, {}, 0};
  }
  return fail(std::string("scrypt failed: TOLVANE_SCRYPT_CORE is \"") + value +
              "\", which names no core (auto, avx512, scalar, sse2 or portable)");
}

}  // namespace

const char* scrypt_core_name(ScryptCore core) {
  for (const CoreEntry& entry : kCores) {
    if (entry.core == core) return entry.name;
  }
  return "?";
}

RomixFunction scrypt_core_function(ScryptCore core) {
  switch (core) {
    case ScryptCore::kPortable:
      return scrypt_romix_portable;
#if defined(TOLVANE_SCRYPT_HAVE_SSE2)
    case ScryptCore::kSse2:
      return scrypt_romix_sse2;
    case ScryptCore::kAvx512:
      return cpu_features().avx512 ? scrypt_romix_avx512 : nullptr;
    case ScryptCore::kScalar:
      return cpu_features().bmi2 ? scrypt_romix_scalar_bmi2 : scrypt_romix_scalar;
#endif
    default:
      return nullptr;
  }
}

const Result<ScryptCoreChoice>& scrypt_process_core() {
  static const Result<ScryptCoreChoice> choice = choose();
  return choice;
}

}  // namespace tolvane
