#include "crypto/constant_time_equal.h"

#include <cstddef>

#include "crypto/declassify.h"

namespace tolvane {

bool constant_time_equal(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return false;
  uint32_t difference = 0;
  for (size_t i = 0; i < a.size(); ++i) difference |= static_cast<uint32_t>(a[i] ^ b[i]);
  uint32_t equal = ((difference - 1) >> 8) & 1;  // difference is 0..255
  declassify(&equal, sizeof equal);              // the one decision, made in public
  return equal != 0;
}

}  // namespace tolvane
