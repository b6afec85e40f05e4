// The working array of scrypt: memory mapped straight from the operating
// system, zero-filled, and returned to it as soon as the derivation ends.
#pragma once

#include <cstddef>

namespace tolvane {

// A mapped region. `base` is 64-byte aligned and `size` bytes long; `mapping`
// and `mapped_size` describe what must be unmapped (they may be larger).
struct ScryptArray {
  void* base;
  size_t size;
  void* mapping;
  size_t mapped_size;
};

// Maps `size` (> 0) zero-filled bytes. Never fails: if the operating system
// refuses, the process ends.
ScryptArray scrypt_array_map(size_t size);

// Returns a region from scrypt_array_map to the operating system.
void scrypt_array_unmap(const ScryptArray& array);

}  // namespace tolvane
