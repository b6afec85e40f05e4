// Times scrypt on each mixing core that this CPU runs, alternating between
// them round by round and printing medians, and measures the memory of one
// derivation.
//
//   scrypt_bench [rounds]            table of every core at N = 2^18 and 2^10
//   scrypt_bench once CORE LOG2N     one derivation: JSON with ms and memory
//   scrypt_bench choice              the core this process chose, and why
//
// Memory figures come from /proc/self/status (Linux): the peak resident size
// is reset through /proc/self/clear_refs before the call.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "crypto/scrypt.h"

namespace {

using tolvane::ScryptCore;

struct NamedCore {
  const char* name;
  std::optional<ScryptCore> core;  // nullopt: the process's own choice
};

const NamedCore kCores[] = {{"auto", std::nullopt},
                            {"avx512", ScryptCore::kAvx512},
                            {"scalar", ScryptCore::kScalar},
                            {"sse2", ScryptCore::kSse2},
                            {"portable", ScryptCore::kPortable}};

constexpr uint32_t kR = 8;
constexpr uint32_t kP = 1;

double derive_ms(unsigned log2_n) {
  static const uint8_t kPassword[] = "correct horse battery staple";
  static const uint8_t kSalt[32] = {1, 2, 3};
  uint8_t key[32];
  const auto start = std::chrono::steady_clock::now();
  if (!tolvane::scrypt(kPassword, kSalt, log2_n, kR, kP, key)) std::abort();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t mid = values.size() / 2;
  return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// A field of /proc/self/status in KiB, or -1 where there is none.
long status_kib(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t key_length = std::strlen(key);
  while (std::getline(status, line)) {
    if (line.compare(0, key_length, key) == 0 && line[key_length] == ':') {
      return std::atol(line.c_str() + key_length + 1);
    }
  }
  return -1;
}

int run_once(const char* core_name, unsigned log2_n) {
  for (const NamedCore& c : kCores) {
    if (std::strcmp(c.name, core_name) != 0) continue;
    if (!tolvane::testing_hooks::scrypt_force_core(c.core)) return 2;
    std::ofstream("/proc/self/clear_refs") << "5";  // peak resident size := current
    const long before = status_kib("VmRSS");
    rusage usage_before, usage_after;
    getrusage(RUSAGE_SELF, &usage_before);
    const double ms = derive_ms(log2_n);
    getrusage(RUSAGE_SELF, &usage_after);
    const long peak = status_kib("VmHWM");
    const long after = status_kib("VmRSS");
    std::printf("{\"ms\": %.2f, \"peakKiB\": %ld, \"afterKiB\": %ld, \"pageFaults\": %ld}\n", ms,
                peak - before, after - before, usage_after.ru_minflt - usage_before.ru_minflt);
    return 0;
  }
  return 2;
}

// Prints the process's choice of core and what the calibration saw.
int print_choice() {
  const tolvane::Result<tolvane::ScryptCoreChoice>& choice = tolvane::scrypt_process_core();
  if (!choice) {
    std::printf("core: %s\n", choice.error().c_str());
    return 1;
  }
  const tolvane::ScryptCoreChoice& c = choice.value();
  std::printf("core chosen: %s (%s", tolvane::scrypt_core_name(c.core),
              c.forced ? "TOLVANE_SCRYPT_CORE" : "calibration");
  if (!c.forced) {
    std::printf(" in %.0f us:", c.calibration_us);
    for (const tolvane::ScryptCoreTime& t : c.timed) {
      std::printf(" %s %.1f us", tolvane::scrypt_core_name(t.core), t.best_us);
    }
  }
  std::printf(")\n");
  return 0;
}

int run_table(int rounds) {
  if (print_choice() != 0) return 1;
  std::vector<NamedCore> cores;
  for (const NamedCore& c : kCores) {
    if (tolvane::testing_hooks::scrypt_force_core(c.core)) cores.push_back(c);
  }
  // Per core: times at N = 2^18, and times of 256 derivations at N = 2^10.
  std::vector<std::vector<double>> large(cores.size()), small(cores.size());
  for (int round = 0; round < rounds; ++round) {
    // Round k starts with core k mod n, so that each follows each equally often.
    for (size_t k = 0; k < cores.size(); ++k) {
      const size_t i = (round + k) % cores.size();
      if (!tolvane::testing_hooks::scrypt_force_core(cores[i].core)) return 1;
      large[i].push_back(derive_ms(18));
      double total = 0;
      for (int k = 0; k < 256; ++k) total += derive_ms(10);
      small[i].push_back(total);
    }
  }
  std::printf("scrypt r = 8, p = 1, medians of %d rounds, alternating, rotated\n", rounds);
  std::printf("| core     | N = 2^18 | 256 x N = 2^10 | floor ratio |\n");
  std::printf("|----------|----------|----------------|-------------|\n");
  for (size_t i = 0; i < cores.size(); ++i) {
    const double l = median(large[i]), s = median(small[i]);
    std::printf("| %-8s | %5.1f ms | %9.1f ms   | %11.3f |\n", cores[i].name, l, s, l / s);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "choice") == 0) return print_choice();
  if (argc == 4 && std::strcmp(argv[1], "once") == 0) {
    return run_once(argv[2], static_cast<unsigned>(std::atoi(argv[3])));
  }
  return run_table(argc > 1 ? std::atoi(argv[1]) : 7);
}
