#include "crypto/scrypt_page_in.h"

#include <new>
#include <system_error>
#include <thread>

namespace tolvane {
namespace {

#ifdef TOLVANE_TEST_HOOKS
std::atomic<bool> refuse_threads{false};
#endif

}  // namespace

// What the derivation and the threads hold together. The last holder's
// release unmaps the array, once a thread has taken it over.
struct ArrayPageIn::Shared {
  explicit Shared(const ScryptArray& region) : array(region) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;
  ~Shared() {
    if (taken_over) scrypt_array_unmap(array);
  }

  const ScryptArray array;
  bool taken_over = false;  // set once, before any holder can let go
  std::atomic<size_t> pieces_left{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> out_of_memory{false};
};

bool ArrayPageIn::start(const ScryptArray& array) noexcept {
  if (shared_ != nullptr || !scrypt_array_needs_fill(array)) return false;
#ifdef TOLVANE_TEST_HOOKS
  if (refuse_threads.load()) return false;
#endif
  std::shared_ptr<Shared> shared;
  try {
    shared = std::make_shared<Shared>(array);
  } catch (const std::bad_alloc&) {
    return false;
  }
  shared->pieces_left.store(scrypt_array_pieces(array));
  const unsigned cpus = std::thread::hardware_concurrency();
  const unsigned count = cpus > kThreads ? kThreads : (cpus > 1 ? cpus - 1 : 1);
  unsigned started = 0;
  for (; started < count; ++started) {
    try {
      threads_[started] = std::thread([held = shared] {
        if (scrypt_array_fill_from_end(held->array, held->pieces_left, held->stop) ==
            ArrayFill::kOutOfMemory) {
          held->out_of_memory.store(true, std::memory_order_relaxed);
        }
      });
    } catch (const std::system_error&) {
      break;  // no thread to be had (a limit on threads, or a sandbox)
    }
    // Before the first thread can let go, this side still holds `shared`.
    shared->taken_over = true;
  }
  if (started == 0) return false;
  shared_ = std::move(shared);
  return true;
}

void ArrayPageIn::finish() noexcept {
  if (shared_ == nullptr) return;
  shared_->stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  shared_.reset();  // the last holder now: unmaps
}

void ArrayPageIn::release() noexcept {
  if (shared_ == nullptr) return;
  shared_->stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.detach();
  }
  shared_.reset();
}

bool ArrayPageIn::out_of_memory() const noexcept {
  return shared_ != nullptr && shared_->out_of_memory.load(std::memory_order_relaxed);
}

#ifdef TOLVANE_TEST_HOOKS
void testing_hooks::scrypt_page_in_refuse_threads(bool refuse) { refuse_threads.store(refuse); }
#endif

}  // namespace tolvane
