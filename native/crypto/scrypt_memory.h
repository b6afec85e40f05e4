// The working memory of scrypt: one region mapped straight from the operating
// system, zero-filled, kept out of core dumps and forked children, and
// returned to it as soon as the derivation ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "crypto/derivation_monitor.h"

namespace tolvane {

// A mapped region. `base` is 64-byte aligned and `size` bytes long; `mapping`
// and `mapped_size` describe what must be unmapped (they may be larger).
struct ScryptArray {
  void* base;
  size_t size;
  void* mapping;
  size_t mapped_size;
  bool alone;  // no other array was mapped in the process when this one was
};

// What scrypt_array_fill did.
enum class ArrayFill { kFilled, kOutOfMemory, kStopped };

// Maps `size` (> 0) zero-filled bytes, or returns nothing if the operating
// system refuses them (address space or memory exhausted).
std::optional<ScryptArray> scrypt_array_map(size_t size);

// Faults the pages of `array` in ahead of use, which costs less than a fault
// at a time on first use, in pieces of a few milliseconds with `monitor` (may
// be null) asked between them with the fraction of the region done. Returns
// kFilled (also where the system cannot fault pages in ahead, or the region
// was already faulted in when mapped), kOutOfMemory if the system has not the
// memory to back the region, or kStopped if the monitor said stop. The array
// stays mapped either way. Where huge pages come slow, as those a hypervisor
// took back do, the part of the region not yet faulted in takes small pages.
ArrayFill scrypt_array_fill(const ScryptArray& array, DerivationMonitor* monitor);

// Whether scrypt_array_fill has anything to do for `array`: false where the
// system cannot fault pages in ahead or the region was faulted in when mapped.
bool scrypt_array_needs_fill(const ScryptArray& array);

// How many pieces scrypt_array_fill_from_end shares out for `array`: 0 when
// it has nothing to fault in ahead (scrypt_array_needs_fill).
size_t scrypt_array_pieces(const ScryptArray& array);

// scrypt_array_fill for threads beside the one that uses the array: each
// takes the last piece not yet taken, counting `pieces_left` (first
// scrypt_array_pieces) down, so that several share the region from its end
// back to its start; `stop` is read between pieces in place of a monitor
// (kStopped once it is set). kFilled when no piece is left to take.
ArrayFill scrypt_array_fill_from_end(const ScryptArray& array, std::atomic<size_t>& pieces_left,
                                     const std::atomic<bool>& stop);

// Returns a region from scrypt_array_map to the operating system. The caller
// wipes what must not outlive the call first; see scrypt.cc for why the
// working array itself is not wiped.
void scrypt_array_unmap(const ScryptArray& array);

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// When the part of an array not yet faulted in turns to small pages: after
// two pieces in a row slower than `slow_piece_us` (0: every piece is slow),
// unless an array was unmapped less than `after_unmap_ms` before.
struct SmallPageRule {
  int64_t slow_piece_us;
  int64_t after_unmap_ms;
};
// Sets the rule; returns the one it replaces.
SmallPageRule scrypt_array_small_page_rule(SmallPageRule rule);
}  // namespace testing_hooks
#endif

}  // namespace tolvane
