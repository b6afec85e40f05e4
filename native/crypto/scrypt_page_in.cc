#include "crypto/scrypt_page_in.h"

#include <system_error>

namespace tolvane {
namespace {

#ifdef TOLVANE_TEST_HOOKS
std::atomic<bool> refuse_threads{false};
#endif

}  // namespace

bool ArrayPageIn::start(const ScryptArray& array) noexcept {
  if (thread_.joinable() || !scrypt_array_needs_fill(array)) return false;
#ifdef TOLVANE_TEST_HOOKS
  if (refuse_threads.load()) return false;
#endif
  stop_.store(false);
  out_of_memory_.store(false);
  try {
    thread_ = std::thread([this, array] {
      if (scrypt_array_fill_from_end(array, stop_) == ArrayFill::kOutOfMemory) {
        out_of_memory_.store(true, std::memory_order_relaxed);
      }
    });
  } catch (const std::system_error&) {
    return false;  // no thread to be had (a limit on threads, or a sandbox)
  }
  return true;
}

void ArrayPageIn::finish() noexcept {
  stop_.store(true, std::memory_order_relaxed);
  if (thread_.joinable()) thread_.join();
}

#ifdef TOLVANE_TEST_HOOKS
void testing_hooks::scrypt_page_in_refuse_threads(bool refuse) { refuse_threads.store(refuse); }
#endif

}  // namespace tolvane
