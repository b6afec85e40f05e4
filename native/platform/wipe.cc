#include "platform/wipe.h"

#include <cstring>

namespace tolvane {

void secure_wipe(void* data, size_t size) {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The compiler must assume the empty statement reads the zeroed bytes, so
  // the memset stays even where the memory is never read again (also when
  // this call is inlined by link-time optimisation). A volatile byte loop
  // would do the same at a tenth of the speed, which counts for the 200 MB
  // texts the boundary may have to wipe.
  __asm__ __volatile__("" : : "r"(data) : "memory");
}

}  // namespace tolvane
