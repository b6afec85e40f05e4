// Wiping memory that held secrets, with stores the compiler may not remove.
//
// A plain memset right before a buffer goes out of scope or is freed is a dead
// store that optimisers are allowed to drop. Every buffer that held key
// material, expanded cipher keys included, is cleared with this instead.
#pragma once

#include <cstddef>

namespace tolvane {

// Sets the `size` bytes at `data` to zero, with stores that happen even when
// the memory is never read again (a compiler barrier after memset).
// data: start of the region (may be null when size is 0).
void secure_wipe(void* data, size_t size);

}  // namespace tolvane
