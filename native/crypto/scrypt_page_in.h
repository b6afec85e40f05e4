// Faulting the working array in on threads of their own while the derivation
// begins. ROMix's first phase writes the array from its start, one block
// after another, and reads nothing of it, so the threads fault pieces in from
// the end back: they meet the derivation somewhere in the array, and a page
// that the derivation reaches first only takes its fault there. Under a
// hypervisor whose host took the freed memory back, every side then takes
// the host's faults at once instead of one after the other: 256 MiB that the
// host took back took 700-860 ms on one thread, 350-480 on two and 225-275
// on four (AMD family 26, KVM guest with free page reporting).
#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

#include "crypto/scrypt_memory.h"

namespace tolvane {

class ArrayPageIn {
 public:
  ArrayPageIn() = default;
  ArrayPageIn(const ArrayPageIn&) = delete;
  ArrayPageIn& operator=(const ArrayPageIn&) = delete;
  ~ArrayPageIn() { finish(); }

  // Starts faulting `array` in on up to kThreads new threads (one fewer than
  // the CPUs, at least one). Returns false, starting nothing, if the array
  // has nothing to fault in ahead (scrypt_array_needs_fill) or the system
  // refuses the first thread: the caller then fills it itself; a refusal
  // after the first leaves the pieces to the threads that started. Call
  // finish() before the array is unmapped.
  bool start(const ScryptArray& array) noexcept;

  // Stops the threads after the piece each is on (a few milliseconds at
  // most) and waits for them. Does nothing when no thread runs.
  void finish() noexcept;

  // Whether a thread found that the system has not the memory to back the
  // array. Any thread may ask, at any time.
  bool out_of_memory() const noexcept { return out_of_memory_.load(std::memory_order_relaxed); }

 private:
  // More stop paying here: the derivation itself faults the array's start,
  // and the host's faults did not go faster on eight threads than on four.
  static constexpr unsigned kThreads = 3;

  std::thread threads_[kThreads];
  std::atomic<size_t> pieces_left_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> out_of_memory_{false};
};

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// Makes every later ArrayPageIn::start fail as if the system refused the
// thread (true), or start threads again (false).
void scrypt_page_in_refuse_threads(bool refuse);
}  // namespace testing_hooks
#endif

}  // namespace tolvane
