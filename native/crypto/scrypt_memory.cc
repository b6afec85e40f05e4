#include "crypto/scrypt_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__) && defined(MADV_HUGEPAGE)
#include <pthread.h>
#include <signal.h>

#define TOLVANE_SCRYPT_HUGE_PAGES 1
// The C library headers of a build against an older glibc (the prebuilt
// binaries target 2.28) lack it; the number is the kernel's, the same on
// every architecture, and kernels before 5.14 refuse it harmlessly.
#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif
#endif

namespace tolvane {

#if defined(TOLVANE_SCRYPT_HUGE_PAGES)
// Faulting the array in: one sequential pass of the kernel
// (MADV_POPULATE_WRITE) instead of one huge-page fault at a time between
// blocks of the first ROMix phase. The pass runs on a thread of its own,
// ahead of the first phase's sequential writes, so that its cost overlaps
// the derivation instead of adding to it. It fills 256 MiB in 20-30 ms
// right after an earlier call, but in 60-300 ms when a hypervisor has taken
// back the guest's free memory (virtio free-page reporting hands freed
// memory to the host about two seconds after it is freed): in a fresh
// process, or after the machine sat idle. The first phase needs about
// 200 ms to reach the end of the array. Kernels before 5.14 refuse the
// call; the pages are then faulted in on first use.
struct ScryptPrefault {
  pthread_t thread;
  void* base;
  size_t size;
};

namespace {

// Transparent huge pages: the random reads of the second ROMix phase touch
// the whole array, and with 4 KiB pages nearly every read misses the TLB and
// every first write takes a page fault of its own.
constexpr size_t kHugePageSize = size_t{2} << 20;

// The first writes land in the first huge page at once: an array of one
// is faulted in here, as a thread could not get ahead of them.
constexpr size_t kPrefaultThreadMinimum = 2 * kHugePageSize;

void populate(void* base, size_t size) { madvise(base, size, MADV_POPULATE_WRITE); }

void* run_prefault(void* job) {
  const auto* prefault = static_cast<const ScryptPrefault*>(job);
  populate(prefault->base, prefault->size);
  return nullptr;
}

// Starts faulting [base, base + size) in on another thread, which takes no
// signals (they stay with the caller's threads); if no thread can be had,
// faults it in here and returns null.
ScryptPrefault* start_prefault(void* base, size_t size) {
  if (size >= kPrefaultThreadMinimum) {
    auto* prefault = new (std::nothrow) ScryptPrefault{{}, base, size};
    if (prefault != nullptr) {
      sigset_t all;
      sigset_t previous;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &previous);
      const bool started = pthread_create(&prefault->thread, nullptr, run_prefault, prefault) == 0;
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      if (started) return prefault;
      delete prefault;
    }
  }
  populate(base, size);
  return nullptr;
}

void finish_prefault(ScryptPrefault* prefault) {
  if (prefault == nullptr) return;
  pthread_join(prefault->thread, nullptr);
  delete prefault;
}

// Maps `size` bytes (a multiple of kHugePageSize) on a huge-page boundary, by
// mapping one huge page more and trimming the misaligned head and the tail.
void* map_huge_aligned(size_t size) {
  const size_t padded = size + kHugePageSize;
  void* mapping = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) std::abort();
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~uintptr_t{kHugePageSize - 1};
  if (aligned > start) munmap(mapping, aligned - start);
  const uintptr_t end = aligned + size;
  if (start + padded > end) munmap(reinterpret_cast<void*>(end), start + padded - end);
  void* base = reinterpret_cast<void*>(aligned);
  madvise(base, size, MADV_HUGEPAGE);  // a hint: without it the array still works
  return base;
}

}  // namespace
#else
namespace {
void finish_prefault(ScryptPrefault*) {}
}  // namespace
#endif

ScryptArray scrypt_array_map(size_t size) {
#if defined(TOLVANE_SCRYPT_HUGE_PAGES)
  if (size >= kHugePageSize) {
    const size_t rounded = (size + kHugePageSize - 1) & ~(kHugePageSize - 1);
    void* base = map_huge_aligned(rounded);
    return ScryptArray{base, size, base, rounded, start_prefault(base, rounded)};
  }
#endif
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_POPULATE)
  // Small arrays: fault all pages in one call rather than one fault per page.
  flags |= MAP_POPULATE;
#endif
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapping == MAP_FAILED) std::abort();
  return ScryptArray{mapping, size, mapping, size, nullptr};
}

void scrypt_array_unmap(const ScryptArray& array) {
  // The faulting thread must be done with the region before it goes away
  // (its address could otherwise be handed to another mapping).
  finish_prefault(array.prefault);
  munmap(array.mapping, array.mapped_size);
}

}  // namespace tolvane
