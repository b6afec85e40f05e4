#include "crypto/scrypt_page_in.h"

#include <system_error>

namespace tolvane {
namespace {

#ifdef TOLVANE_TEST_HOOKS
std::atomic<bool> refuse_threads{false};
#endif

}  // namespace

bool ArrayPageIn::start(const ScryptArray& array) noexcept {
  if (threads_[0].joinable() || !scrypt_array_needs_fill(array)) return false;
#ifdef TOLVANE_TEST_HOOKS
  if (refuse_threads.load()) return false;
#endif
  stop_.store(false);
  out_of_memory_.store(false);
  pieces_left_.store(scrypt_array_pieces(array));
  const unsigned cpus = std::thread::hardware_concurrency();
  const unsigned count = cpus > kThreads ? kThreads : (cpus > 1 ? cpus - 1 : 1);
  for (unsigned i = 0; i < count; ++i) {
    try {
      threads_[i] = std::thread([this, array] {
        if (scrypt_array_fill_from_end(array, pieces_left_, stop_) == ArrayFill::kOutOfMemory) {
          out_of_memory_.store(true, std::memory_order_relaxed);
        }
      });
    } catch (const std::system_error&) {
      return i > 0;  // no thread to be had (a limit on threads, or a sandbox)
    }
  }
  return true;
}

void ArrayPageIn::finish() noexcept {
  stop_.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

#ifdef TOLVANE_TEST_HOOKS
void testing_hooks::scrypt_page_in_refuse_threads(bool refuse) { refuse_threads.store(refuse); }
#endif

}  // namespace tolvane
