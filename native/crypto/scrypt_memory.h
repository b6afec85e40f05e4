// The working memory of scrypt: one region mapped straight from the operating
// system, zero-filled, kept out of core dumps and forked children, and
// returned to it as soon as the derivation ends.
#pragma once

#include <cstddef>
#include <optional>

namespace tolvane {

// A mapped region. `base` is 64-byte aligned and `size` bytes long; `mapping`
// and `mapped_size` describe what must be unmapped (they may be larger).
struct ScryptArray {
  void* base;
  size_t size;
  void* mapping;
  size_t mapped_size;
};

// Maps `size` (> 0) zero-filled bytes, or returns nothing if the operating
// system refuses them (address space or memory exhausted).
std::optional<ScryptArray> scrypt_array_map(size_t size);

// Returns a region from scrypt_array_map to the operating system. The caller
// wipes what must not outlive the call first; see scrypt.cc for why the
// working array itself is not wiped.
void scrypt_array_unmap(const ScryptArray& array);

}  // namespace tolvane
