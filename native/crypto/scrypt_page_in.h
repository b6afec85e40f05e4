// Faulting the working array in on a thread of its own while the derivation
// begins. ROMix's first phase writes the array from its start, one block
// after another, and reads nothing of it, so the thread faults pieces in from
// the end back: the two meet somewhere in the array, and a page that the
// derivation reaches first only takes its fault there. Under a hypervisor
// whose host took the freed memory back, each side then takes the host's
// faults at once instead of one after the other.
#pragma once

#include <atomic>
#include <thread>

#include "crypto/scrypt_memory.h"

namespace tolvane {

class ArrayPageIn {
 public:
  ArrayPageIn() = default;
  ArrayPageIn(const ArrayPageIn&) = delete;
  ArrayPageIn& operator=(const ArrayPageIn&) = delete;
  ~ArrayPageIn() { finish(); }

  // Starts faulting `array` in on a new thread. Returns false, starting
  // nothing, if the array has nothing to fault in ahead
  // (scrypt_array_needs_fill) or the system refuses a thread: the caller
  // then fills it itself. Call finish() before the array is unmapped.
  bool start(const ScryptArray& array) noexcept;

  // Stops the thread after the piece it is on (a few milliseconds at most)
  // and waits for it. Does nothing when no thread runs.
  void finish() noexcept;

  // Whether the thread found that the system has not the memory to back the
  // array. Any thread may ask, at any time.
  bool out_of_memory() const noexcept { return out_of_memory_.load(std::memory_order_relaxed); }

 private:
  std::thread thread_;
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
