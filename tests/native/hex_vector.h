// Test vectors written as text: hex digits to bytes, text to its bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "crypto/hex.h"

namespace tolvane {

// The bytes that `hex` spells; a malformed vector fails the test.
inline std::vector<uint8_t> from_hex(std::string_view hex) {
  Result<std::vector<uint8_t>> bytes = hex_decode(hex);
  EXPECT_TRUE(bytes.ok()) << hex;
  return bytes.ok() ? std::move(bytes).value() : std::vector<uint8_t>();
}

// The bytes of `text` as they stand.
inline std::span<const uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

}  // namespace tolvane
