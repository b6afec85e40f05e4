#include "crypto/scrypt_page_in.h"

#include <mutex>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace tolvane {

// What the derivation and its threads share. Each holder (every thread
// started, and the derivation) lets go once; the last one unmaps the array.
struct ArrayPageIn::Shared {
  explicit Shared(const ScryptArray& region) : array(region) {}
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  void let_go() noexcept {
    if (holders.fetch_sub(1, std::memory_order_acq_rel) == 1) scrypt_array_unmap(array);
  }

  const ScryptArray array;
  std::atomic<unsigned> holders{1};  // the derivation, then one per thread started
  std::atomic<size_t> pieces_left{0};
  std::atomic<bool> stop{false};
  std::atomic<bool> out_of_memory{false};
};

namespace {

#ifdef TOLVANE_TEST_HOOKS
std::atomic<bool> refuse_threads{false};
#endif

// Threads that a stopped derivation left running, joined once they have
// returned (at the next start or release) or at exit, so that no thread
// outlives the process's static objects unjoined.
struct Leftover {
  std::thread thread;
  std::shared_ptr<ArrayPageIn::Shared> shared;
};

class Leftovers {
 public:
  ~Leftovers() {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (Leftover& left : list_) left.thread.join();
  }

  // Joins the threads that are done: those whose array every holder has let
  // go of (the derivation let go before leaving them here), each at most a
  // return away from its end.
  void reap() noexcept {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (size_t i = 0; i < list_.size();) {
      if (list_[i].shared->holders.load(std::memory_order_acquire) == 0) {
        list_[i].thread.join();
        list_[i] = std::move(list_.back());
        list_.pop_back();
      } else {
        ++i;
      }
    }
  }

  // Keeps `thread` to be joined later; false, keeping nothing, if there is
  // no memory for it.
  bool keep(std::thread& thread, const std::shared_ptr<ArrayPageIn::Shared>& shared) noexcept {
    const std::lock_guard<std::mutex> hold(mutex_);
    try {
      list_.push_back(Leftover{std::move(thread), shared});
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<Leftover> list_;
};

Leftovers leftovers;

}  // namespace

bool ArrayPageIn::start(const ScryptArray& array) noexcept {
  if (shared_ != nullptr || !scrypt_array_needs_fill(array)) return false;
#ifdef TOLVANE_TEST_HOOKS
  if (refuse_threads.load()) return false;
#endif
  leftovers.reap();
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
    shared->holders.fetch_add(1, std::memory_order_relaxed);
    try {
      threads_[started] = std::thread([held = shared.get()] {
        if (scrypt_array_fill_from_end(held->array, held->pieces_left, held->stop) ==
            ArrayFill::kOutOfMemory) {
          held->out_of_memory.store(true, std::memory_order_relaxed);
        }
        held->let_go();
      });
    } catch (const std::system_error&) {
      // No thread to be had (a limit on threads, or a sandbox).
      shared->holders.fetch_sub(1, std::memory_order_relaxed);
      break;
    }
  }
  if (started == 0) return false;  // nothing taken over: the caller unmaps
  shared_ = std::move(shared);
  return true;
}

void ArrayPageIn::finish() noexcept {
  if (shared_ == nullptr) return;
  shared_->stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
  shared_->let_go();  // the last holder now: unmaps
  shared_.reset();
}

void ArrayPageIn::release() noexcept {
  if (shared_ == nullptr) return;
  shared_->stop.store(true, std::memory_order_relaxed);
  for (std::thread& thread : threads_) {
    if (thread.joinable() && !leftovers.keep(thread, shared_)) thread.join();
  }
  shared_->let_go();
  shared_.reset();
  leftovers.reap();
}

bool ArrayPageIn::out_of_memory() const noexcept {
  return shared_ != nullptr && shared_->out_of_memory.load(std::memory_order_relaxed);
}

#ifdef TOLVANE_TEST_HOOKS
void testing_hooks::scrypt_page_in_refuse_threads(bool refuse) { refuse_threads.store(refuse); }
#endif

}  // namespace tolvane
