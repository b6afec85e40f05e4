// Page-granular memory for secret bytes, and the memory-locking calls.
//
// Every secret buffer gets whole pages of its own, so that unlocking one
// buffer's range can never unlock a page that another live buffer uses
// (locks are per page and are not counted by the operating system), and so
// that advice given to its pages touches no other data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

// Returns the size of the allocation that secret_pages_allocate makes for
// `capacity` bytes: `capacity` rounded up to whole pages (0 for 0).
size_t secret_pages_size(size_t capacity);

// Allocates secret_pages_size(capacity) zero-filled bytes on pages of their
// own (a mapping of their own), kept out of core dumps and given to a forked
// child as zero pages where the system allows (keep_pages_private). Returns
// nullptr for capacity 0. Running out of memory ends the process.
uint8_t* secret_pages_allocate(size_t capacity);

// Frees an allocation made by secret_pages_allocate(capacity). The caller has
// already wiped it. Accepts nullptr.
void secret_pages_free(uint8_t* pages, size_t capacity);

// Asks the operating system to keep [start, start + length) in physical
// memory, and to stop doing so. Best effort: the outcome is not reported.
void memory_lock(const void* start, size_t length);
void memory_unlock(const void* start, size_t length);

#ifdef TOLVANE_TEST_HOOKS
namespace testing_hooks {
// Observers for unit tests; null unless a test sets them.
// Called with the whole allocation just before it is freed.
extern void (*on_secret_pages_free)(const uint8_t* pages, size_t size);
// Called with the exact ranges passed to mlock / munlock.
extern void (*on_memory_lock)(const void* start, size_t length);
extern void (*on_memory_unlock)(const void* start, size_t length);
// Called by SecretBytes::copy_of with the source it has just wiped.
extern void (*on_secret_copied)(const uint8_t* source, size_t length);
}  // namespace testing_hooks
#endif

}  // namespace tolvane
