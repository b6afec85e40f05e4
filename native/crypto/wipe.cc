/*
 * Zeroes memory through a volatile pointer, so the stores are not optimised away.
 */
#include "crypto/wipe.h"

namespace tolvane {

void secure_wipe(void* data, size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) bytes[i] = 0;
}

}  // namespace tolvane
