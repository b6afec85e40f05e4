#include "crypto/random.h"

#include <sys/types.h>
// getentropy: declared here on both Linux (glibc) and macOS.
#include <sys/random.h>

#include <algorithm>
#include <cstdlib>

namespace tolvane {

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
void (*on_random_draw)(std::span<uint8_t> filled) = nullptr;
}  // namespace testing_hooks
#endif

namespace {

// getentropy refuses requests over 256 bytes on every platform that has it.
constexpr size_t kMaxEntropyRequest = 256;

// The one platform call: fills `length` <= 256 bytes or ends the process.
void fill_from_system(uint8_t* start, size_t length) {
  if (getentropy(start, length) != 0) std::abort();
}

}  // namespace

void random_bytes(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    size_t chunk = std::min(kMaxEntropyRequest, out.size() - done);
    fill_from_system(out.data() + done, chunk);
    done += chunk;
  }
#ifdef TOLVANE_TEST_HOOKS
  if (testing_hooks::on_random_draw != nullptr) testing_hooks::on_random_draw(out);
#endif
}

}  // namespace tolvane
