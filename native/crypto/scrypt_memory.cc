#include "crypto/scrypt_memory.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>

#include "platform/private_pages.h"

#if defined(__linux__) && !defined(MADV_POPULATE_WRITE)
// The C library headers of a build against an older glibc (the prebuilt
// binaries target 2.28) lack it; the number is the kernel's, the same on
// every architecture, and kernels before 5.14 refuse it harmlessly.
#define MADV_POPULATE_WRITE 23
#endif

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// The array is on huge pages and faulted in ahead, in pieces of one.
#define TOLVANE_FILL_AHEAD 1
#endif

namespace tolvane {
namespace {

// How many working arrays are mapped in the process now (derivations running
// on several threads at once).
std::atomic<unsigned> mapped_arrays{0};

#if defined(TOLVANE_FILL_AHEAD)
// Transparent huge pages: the random reads of the second ROMix phase touch
// the whole array, and with 4 KiB pages nearly every read misses the TLB and
// every first write takes a page fault of its own.
constexpr size_t kHugePageSize = size_t{2} << 20;

// Maps `size` bytes (a multiple of kHugePageSize) on a huge-page boundary, by
// mapping one huge page more and trimming the misaligned head and the tail.
// Returns nullptr if the mapping is refused.
void* map_huge_aligned(size_t size) {
  if (size > SIZE_MAX - kHugePageSize) return nullptr;
  const size_t padded = size + kHugePageSize;
  void* mapping = mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(mapping);
  const uintptr_t aligned = (start + kHugePageSize - 1) & ~uintptr_t{kHugePageSize - 1};
  if (aligned > start) munmap(mapping, aligned - start);
  const uintptr_t end = aligned + size;
  if (start + padded > end) munmap(reinterpret_cast<void*>(end), start + padded - end);
  void* base = reinterpret_cast<void*>(aligned);
  keep_pages_private(base, size);
  madvise(base, size, MADV_HUGEPAGE);  // a hint: the array works without it
  return base;
}
#endif

// Maps the array; `alone` says no other is mapped in the process now.
std::optional<ScryptArray> map_array(size_t size, [[maybe_unused]] bool alone) {
#if defined(_WIN32)
  // Committed at once, so that a commit limit too small for the array fails
  // here rather than in the middle of the derivation; zero-filled, on a 64 KiB
  // allocation boundary.
  void* mapping = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (mapping == nullptr) return std::nullopt;
  return ScryptArray{mapping, size, mapping, size, alone};
#else
#if defined(TOLVANE_FILL_AHEAD)
  if (size >= kHugePageSize) {
    if (size > SIZE_MAX - (kHugePageSize - 1)) return std::nullopt;
    const size_t rounded = (size + kHugePageSize - 1) & ~(kHugePageSize - 1);
    void* base = map_huge_aligned(rounded);
    if (base == nullptr) return std::nullopt;
    return ScryptArray{base, size, base, rounded, alone};
  }
#endif
  int flags = MAP_PRIVATE | MAP_ANONYMOUS;
#if defined(MAP_POPULATE)
  // Small arrays: fault all pages in one call rather than one fault per page.
  flags |= MAP_POPULATE;
#endif
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, flags, -1, 0);
  if (mapping == MAP_FAILED) return std::nullopt;
  // The pages were faulted in before the advice; MADV_DONTDUMP and
  // MADV_WIPEONFORK mark the mapping, so no page of it escapes them.
  keep_pages_private(mapping, size);
  return ScryptArray{mapping, size, mapping, size, false};
#endif
}

}  // namespace

std::optional<ScryptArray> scrypt_array_map(size_t size) {
  const bool alone = mapped_arrays.fetch_add(1) == 0;
  std::optional<ScryptArray> array = map_array(size, alone);
  if (!array) mapped_arrays.fetch_sub(1);
  return array;
}

#if defined(TOLVANE_FILL_AHEAD)
namespace {

// MADV_POPULATE_WRITE runs one sequential pass of the kernel. Under a
// hypervisor that reclaims freed guest memory the pass also takes the host's
// faults, and a gigabyte the host took back can take seconds: hence pieces of
// one huge page, a few milliseconds at worst, with a question between them.
// Kernels before 5.14 refuse it; the pages are then faulted in on first use.
// ENOMEM means the memory is not there to be had: faulting it in later would
// only bring the kernel's out-of-memory killer, so the call fails instead.
constexpr size_t kPiece = kHugePageSize;

enum class PieceFill { kFilled, kOutOfMemory, kRefused };

// A hypervisor that takes freed guest memory back (free page reporting, as
// KVM guests with a balloon device do) is told only of free blocks of a huge
// page or more, and the kernel hands those reported blocks out after every
// other. So once a huge page comes slow, so do the rest: each costs 6-15 ms
// of the host's faults, against 0.1 ms for one the host still backs, while
// 4 KiB pages come from blocks too small to have been reported, about 1 ms a
// piece. Two slow pieces in a row (one can be a thread's bad luck) turn the
// part of the region no one has taken yet to small pages: the second ROMix
// phase then pays TLB misses there, far less than the host's faults.
// The guest tells the host of free blocks some 2 s after they were freed, so
// within that time of the last array's unmapping its blocks are there to be
// handed out again and slow pieces are chance; small pages then would only
// leave no free huge blocks behind for the next array, and every derivation
// after would come slow.
std::atomic<int64_t> slow_piece_us{2000};
std::atomic<int64_t> after_unmap_ms{2000};
std::atomic<int64_t> last_unmapped{0};  // steady-clock ticks; 0 for never

int64_t clock_ticks() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

bool unmapped_lately() {
  const int64_t at = last_unmapped.load(std::memory_order_relaxed);
  const auto window = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::milliseconds(after_unmap_ms.load(std::memory_order_relaxed)));
  return at != 0 && clock_ticks() - at < window.count();
}

// The pieces one thread populated, as slow ones come in a row.
class SlowRun {
 public:
  void note(std::chrono::steady_clock::duration took) {
    const auto limit = std::chrono::microseconds(slow_piece_us.load(std::memory_order_relaxed));
    run_ = took >= limit ? run_ + 1 : 0;
  }

  // Whether the rest of the region turns to small pages now: true at the
  // second slow piece in a row, unless an array was unmapped lately.
  bool turn() const { return run_ == 2 && !unmapped_lately(); }

 private:
  unsigned run_ = 0;
};

// Populates one piece, noting its time in `run`.
PieceFill populate_piece(uint8_t* start, size_t length, SlowRun& run) {
  const auto began = std::chrono::steady_clock::now();
  if (madvise(start, length, MADV_POPULATE_WRITE) != 0) {
    return errno == ENOMEM ? PieceFill::kOutOfMemory : PieceFill::kRefused;
  }
  run.note(std::chrono::steady_clock::now() - began);
  return PieceFill::kFilled;
}

// A hint, like MADV_HUGEPAGE: pieces already faulted in keep their pages.
void take_small_pages(uint8_t* start, size_t length) {
  if (length != 0) (void)madvise(start, length, MADV_NOHUGEPAGE);
}

}  // namespace
#endif

size_t scrypt_array_pieces(const ScryptArray& array) {
#if defined(TOLVANE_FILL_AHEAD)
  if (array.mapped_size < kHugePageSize) return 0;  // mapped with MAP_POPULATE
  return (array.mapped_size + kPiece - 1) / kPiece;
#else
  (void)array;
  return 0;
#endif
}

bool scrypt_array_needs_fill(const ScryptArray& array) { return scrypt_array_pieces(array) != 0; }

ArrayFill scrypt_array_fill(const ScryptArray& array, DerivationMonitor* monitor) {
#if defined(TOLVANE_FILL_AHEAD)
  if (!scrypt_array_needs_fill(array)) return ArrayFill::kFilled;
  auto* base = static_cast<uint8_t*>(array.mapping);
  SlowRun run;
  for (size_t at = 0; at < array.mapped_size; at += kPiece) {
    const double filled = static_cast<double>(at) / static_cast<double>(array.mapped_size);
    if (monitor != nullptr && !monitor->proceed(filled)) return ArrayFill::kStopped;
    const size_t length = std::min(kPiece, array.mapped_size - at);
    const PieceFill piece = populate_piece(base + at, length, run);
    if (piece == PieceFill::kOutOfMemory) return ArrayFill::kOutOfMemory;
    if (piece == PieceFill::kRefused) return ArrayFill::kFilled;
    if (run.turn()) take_small_pages(base + at + length, array.mapped_size - at - length);
  }
#else
  // Without a populate call the pages are faulted in by a write to each, in
  // the same pieces: the monitor is asked while it happens, and an abort
  // then finds every page in core rather than faulting them in to wipe them.
  constexpr size_t kPiece = size_t{2} << 20;
  constexpr size_t kPage = 4096;
  auto* base = static_cast<volatile uint8_t*>(array.mapping);
  if (array.mapped_size < kPiece) {  // one piece: too short to ask about
    for (size_t page = 0; page < array.mapped_size; page += kPage) base[page] = 0;
    return ArrayFill::kFilled;
  }
  for (size_t at = 0; at < array.mapped_size; at += kPiece) {
    const double filled = static_cast<double>(at) / static_cast<double>(array.mapped_size);
    if (monitor != nullptr && !monitor->proceed(filled)) return ArrayFill::kStopped;
    const size_t end = std::min(at + kPiece, array.mapped_size);
    for (size_t page = at; page < end; page += kPage) base[page] = 0;
  }
#endif
  return ArrayFill::kFilled;
}

ArrayFill scrypt_array_fill_from_end(const ScryptArray& array, std::atomic<size_t>& pieces_left,
                                     const std::atomic<bool>& stop) {
#if defined(TOLVANE_FILL_AHEAD)
  auto* base = static_cast<uint8_t*>(array.mapping);
  SlowRun run;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) return ArrayFill::kStopped;
    size_t left = pieces_left.load(std::memory_order_relaxed);
    do {
      if (left == 0) return ArrayFill::kFilled;
    } while (!pieces_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed));
    const size_t start = (left - 1) * kPiece;
    const PieceFill piece =
        populate_piece(base + start, std::min(kPiece, array.mapped_size - start), run);
    if (piece == PieceFill::kOutOfMemory) return ArrayFill::kOutOfMemory;
    if (piece == PieceFill::kRefused) return ArrayFill::kFilled;
    // The pieces below the count are the ones no thread has taken yet.
    if (run.turn()) take_small_pages(base, pieces_left.load(std::memory_order_relaxed) * kPiece);
  }
#else
  (void)array;
  (void)pieces_left;
  (void)stop;
  return ArrayFill::kFilled;
#endif
}

// munmap hands the anonymous pages back to the kernel, which zeroes every page
// before it maps it anywhere again, so a wipe here would only repeat that, at
// a cost of 10 ms for the 256 MiB of N = 2^18 (a memset; 2% of a 467 ms
// decrypt). Until the unmap, the pages
// are out of core dumps and forked children (keep_pages_private); a reader of
// /proc/PID/mem needs ptrace rights over the process, which would equally
// read the password and the locked key while the call runs.
// Windows, too, hands only zeroed pages to the next allocation.
void scrypt_array_unmap(const ScryptArray& array) {
#if defined(_WIN32)
  (void)VirtualFree(array.mapping, 0, MEM_RELEASE);
#else
#if defined(__linux__) && defined(MADV_DONTNEED)
  // The pages are let go in pieces before the unmap: munmap frees them all
  // holding the process's memory-map lock (some 15 ms for a gigabyte), and a
  // derivation on another thread that stops meanwhile would wait that out
  // to unmap its own memory. The lock is free between the pieces.
  constexpr size_t kLetGo = size_t{32} << 20;
  auto* base = static_cast<uint8_t*>(array.mapping);
  if (array.mapped_size > kLetGo) {
    for (size_t at = 0; at < array.mapped_size; at += kLetGo) {
      (void)madvise(base + at, std::min(kLetGo, array.mapped_size - at), MADV_DONTNEED);
    }
  }
#endif
  munmap(array.mapping, array.mapped_size);
#if defined(TOLVANE_FILL_AHEAD)
  if (array.mapped_size >= kHugePageSize) last_unmapped.store(clock_ticks());
#endif
#endif
  mapped_arrays.fetch_sub(1);
}

#ifdef TOLVANE_TEST_HOOKS
testing_hooks::SmallPageRule testing_hooks::scrypt_array_small_page_rule(SmallPageRule rule) {
#if defined(TOLVANE_FILL_AHEAD)
  return {slow_piece_us.exchange(rule.slow_piece_us), after_unmap_ms.exchange(rule.after_unmap_ms)};
#else
  return rule;
#endif
}
#endif

}  // namespace tolvane
