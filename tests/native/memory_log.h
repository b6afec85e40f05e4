// MemoryLog: records what the secret-memory test hooks see while it lives,
// so a test can check that every secret allocation was wiped whole before it
// was freed and that every locked range was unlocked exactly. The hooks may
// fire on several threads at once (an operation that derives a second key on
// a thread of its own): each record is taken under `mutex`.
#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "secrets/secret_memory.h"

namespace tolvane {

struct Range {
  const void* start;
  size_t length;
  bool operator==(const Range&) const = default;
};

struct MemoryLog {
  std::vector<Range> locked;
  std::vector<Range> unlocked;
  std::vector<Range> freed;
  std::vector<Range> copied;  // sources that SecretBytes::copy_of wiped
  size_t copied_dirty = 0;    // of those, sources holding a non-zero byte after the wipe
  size_t freed_dirty = 0;     // allocations holding a non-zero byte when freed
  std::mutex mutex;           // held by every hook while it records

  static inline MemoryLog* current = nullptr;

  MemoryLog() {
    current = this;
    testing_hooks::on_memory_lock = [](const void* start, size_t length) {
      const std::lock_guard<std::mutex> hold(current->mutex);
      current->locked.push_back({start, length});
    };
    testing_hooks::on_memory_unlock = [](const void* start, size_t length) {
      const std::lock_guard<std::mutex> hold(current->mutex);
      current->unlocked.push_back({start, length});
    };
    testing_hooks::on_secret_pages_free = [](const uint8_t* pages, size_t size) {
      const std::lock_guard<std::mutex> hold(current->mutex);
      current->freed.push_back({pages, size});
      if (std::any_of(pages, pages + size, [](uint8_t b) { return b != 0; })) {
        ++current->freed_dirty;
      }
    };
    testing_hooks::on_secret_copied = [](const uint8_t* source, size_t length) {
      const std::lock_guard<std::mutex> hold(current->mutex);
      current->copied.push_back({source, length});
      if (std::any_of(source, source + length, [](uint8_t b) { return b != 0; })) {
        ++current->copied_dirty;
      }
    };
  }
  ~MemoryLog() {
    testing_hooks::on_memory_lock = nullptr;
    testing_hooks::on_memory_unlock = nullptr;
    testing_hooks::on_secret_pages_free = nullptr;
    testing_hooks::on_secret_copied = nullptr;
    current = nullptr;
  }
  MemoryLog(const MemoryLog&) = delete;
  MemoryLog& operator=(const MemoryLog&) = delete;

  // Every lock was undone by an unlock of the same range, every allocation
  // freed was all zeros, and so was every source copied into secret memory.
  bool balanced_and_clean() const {
    std::vector<Range> a = locked, b = unlocked;
    const auto less = [](const Range& x, const Range& y) {
      return x.start != y.start ? x.start < y.start : x.length < y.length;
    };
    std::sort(a.begin(), a.end(), less);
    std::sort(b.begin(), b.end(), less);
    return a == b && freed_dirty == 0 && copied_dirty == 0;
  }
};

}  // namespace tolvane
