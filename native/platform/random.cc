#include "platform/random.h"

#if defined(_WIN32)
#include <windows.h>
// windows.h first: bcrypt.h uses its types.
#include <bcrypt.h>
#else
#include <sys/types.h>
// getentropy: declared in <sys/random.h> on macOS and glibc, in <unistd.h> on
// musl (and glibc).
#include <sys/random.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>

namespace tolvane {

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
void (*on_random_draw)(std::span<uint8_t> filled) = nullptr;
}  // namespace testing_hooks
#endif

namespace {

// getentropy refuses requests over 256 bytes on every platform that has it;
// Windows draws in the same chunks.
constexpr size_t kMaxEntropyRequest = 256;

// The one platform call: fills `length` <= 256 bytes or ends the process.
void fill_from_system(uint8_t* start, size_t length) {
#if defined(_WIN32)
  // The system-preferred generator needs no algorithm handle (Windows 7 and
  // later); BCRYPT_SUCCESS is a non-negative NTSTATUS.
  if (BCryptGenRandom(nullptr, start, static_cast<ULONG>(length), BCRYPT_USE_SYSTEM_PREFERRED_RNG) <
      0) {
    std::abort();
  }
#else
  if (getentropy(start, length) != 0) std::abort();
#endif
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
