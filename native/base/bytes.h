// Text seen as the bytes it is made of.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tolvane {

// Returns the bytes of `text` (UTF-8 or any other encoding) as they stand:
// a view of the same memory, nothing copied.
inline std::span<const uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace tolvane
