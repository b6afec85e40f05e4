// Faulting the working array in on threads of their own while the derivation
// begins. ROMix's first phase writes the array from its start, one block
// after another, and reads nothing of it, so the threads fault pieces in from
// the end back: they meet the derivation somewhere in the array, and a page
// that the derivation reaches first only takes its fault there. Under a
// hypervisor whose host took the freed memory back, every side then takes
// the host's faults at once instead of one after the other: 256 MiB that the
// host took back took 700-860 ms on one thread, 350-480 on two and 225-275
// on four (AMD family 26, KVM guest with free page reporting).
//
// The threads hold the array with the derivation, and whichever of them lets
// go last unmaps it: a derivation that stops never waits for a thread to
// finish its piece, which under a host that faults slowly, or on a machine
// with more threads than CPUs, took longer than a stop may. One that
// completed waits for them (by then they have nothing left to fault in), so
// that its array is gone when it returns. Threads left running are joined
// once they have returned, at a later start or release, or at exit.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>

#include "crypto/scrypt_memory.h"

namespace tolvane {

class ArrayPageIn {
 public:
  ArrayPageIn() = default;
  ArrayPageIn(const ArrayPageIn&) = delete;
  ArrayPageIn& operator=(const ArrayPageIn&) = delete;
  ~ArrayPageIn() { release(); }

  // Starts faulting `array` in on up to kThreads new threads (one fewer than
  // the CPUs, at least one). Returns true when at least one started: the
  // array is then this object's to unmap (finish() or release()), not the
  // caller's. Returns false, starting nothing and taking nothing over, if
  // the array has nothing to fault in ahead (scrypt_array_needs_fill) or the
  // system refuses the first thread: the caller then fills it itself; a
  // refusal after the first leaves the pieces to the threads that started.
  bool start(const ScryptArray& array) noexcept;

  // Stops the threads after the piece each is on, waits for them and
  // unmaps the array. For a derivation that has written the whole array.
  void finish() noexcept;

  // Tells the threads to stop after the piece each is on and lets go of the
  // array without waiting: it is unmapped now if no thread still holds it,
  // else by the last thread when its piece is done; the threads are joined
  // later. Does nothing when no thread was started or finish() ran.
  void release() noexcept;

  // Whether a thread found that the system has not the memory to back the
  // array. Any thread may ask, at any time before finish() or release().
  bool out_of_memory() const noexcept;

  struct Shared;  // the array and what its threads share (scrypt_page_in.cc)

 private:
  // More stop paying here: the derivation itself faults the array's start,
  // and the host's faults did not go faster on eight threads than on four.
  static constexpr unsigned kThreads = 3;

  std::shared_ptr<Shared> shared_;
  std::thread threads_[kThreads];
};

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// Makes every later ArrayPageIn::start fail as if the system refused the
// thread (true), or start threads again (false).
void scrypt_page_in_refuse_threads(bool refuse);
}  // namespace testing_hooks
#endif

}  // namespace tolvane
