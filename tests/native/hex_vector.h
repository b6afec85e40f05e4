// Test vectors written as text: hex digits to bytes (text to its bytes is
// as_bytes, from base/bytes.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "crypto/hex.h"

namespace tolvane {

// The bytes that `hex` spells; a malformed vector fails the test.
inline std::vector<uint8_t> from_hex(std::string_view hex) {
  Result<std::vector<uint8_t>> bytes = hex_decode(hex);
  EXPECT_TRUE(bytes.ok()) << hex;
  return bytes.ok() ? std::move(bytes).value() : std::vector<uint8_t>();
}

}  // namespace tolvane
