#include "crypto/scrypt_memory.h"

#include <sys/mman.h>

#include <cstdlib>

namespace tolvane {

ScryptArray scrypt_array_map(size_t size) {
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) std::abort();
  return ScryptArray{mapping, size, mapping, size};
}

void scrypt_array_unmap(const ScryptArray& array) { munmap(array.mapping, array.mapped_size); }

}  // namespace tolvane
