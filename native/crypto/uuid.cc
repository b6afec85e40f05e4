/*
 * Writes the hex groups of 16 random bytes into a string prefilled with hyphens, so the separators
 * are the characters left untouched.
 */
#include "crypto/uuid.h"

#include <cstdint>
#include <span>

#include "crypto/hex.h"
#include "platform/random.h"

namespace tolvane {

std::string uuid_v4() {
  uint8_t bytes[16] = {};
  random_bytes(bytes);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3f) | 0x80);

  // Groups of 4, 2, 2, 2 and 6 bytes, joined by hyphens.
  std::string text(36, '-');
  const std::span<const uint8_t> all(bytes);
  hex_write(all.subspan(0, 4), text.data());
  // Offset 9 skips 8 digits and one hyphen; 14, 19 and 24 follow likewise.
  hex_write(all.subspan(4, 2), text.data() + 9);
  hex_write(all.subspan(6, 2), text.data() + 14);
  hex_write(all.subspan(8, 2), text.data() + 19);
  hex_write(all.subspan(10, 6), text.data() + 24);
  return text;
}

}  // namespace tolvane
