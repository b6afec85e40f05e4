#include "crypto/hex.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "base/bytes.h"
#include "base/digits.h"
#include "base/utf8.h"
#include "crypto/declassify.h"
#include "platform/wipe.h"

namespace tolvane {

namespace {

// Returns the lowercase digit for nibble `n` (0..15) without a branch or a
// table: (9 - n) is negative exactly for the letters, and its sign, spread over
// all bits by the arithmetic shift, selects the offset from '0'+n to 'a'+n-10.
inline char hex_digit(unsigned n) {
  int value = static_cast<int>(n);
  int letter_mask = (9 - value) >> 8;
  return static_cast<char>(value + '0' + (letter_mask & ('a' - '0' - 10)));
}

}  // namespace

void hex_write(std::span<const uint8_t> bytes, char* out) {
  for (uint8_t byte : bytes) {
    *out++ = hex_digit(byte >> 4);
    *out++ = hex_digit(byte & 0x0f);
  }
}

std::string hex_string(std::span<const uint8_t> bytes) {
  std::string text(2 * bytes.size(), '\0');
  hex_write(bytes, text.data());
  return text;
}

std::string quote_byte(uint8_t byte) {
  std::string body;
  switch (byte) {
    case 0x00:
      body = "\\0";
      break;
    case '\t':
      body = "\\t";
      break;
    case '\n':
      body = "\\n";
      break;
    case '\r':
      body = "\\r";
      break;
    case '\'':
      body = "\\'";
      break;
    case '\\':
      body = "\\\\";
      break;
    default:
      if (byte < 0x20 || byte == 0x7f) {
        append_code_point_escape(body, byte);
      } else {
        append_utf8(body, byte);
      }
  }
  return "'" + body + "'";
}

Status hex_decode_into(std::string_view text, std::span<uint8_t> out) {
  if (text.size() % 2 != 0) return fail("Odd number of digits");
  if (out.size() != text.size() / 2) std::abort();  // caller's bug, not input

  const std::span<const uint8_t> digits = as_bytes(text);
  int bad = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned high = hex_digit_value_ct(digits[2 * i], bad);
    unsigned low = hex_digit_value_ct(digits[2 * i + 1], bad);
    out[i] = static_cast<uint8_t>((high << 4) | low);
  }
  declassify(&bad, sizeof bad);  // whether the text is well formed is public
  if (bad == 0) return {};

  // Malformed text: nothing partial is left behind, and the first bad byte is
  // located in a second, ordinary pass.
  secure_wipe(out.data(), out.size());
  size_t position = 0;
  while (hex_digit_value(digits[position]) >= 0) ++position;
  return fail("Invalid character " + quote_byte(digits[position]) + " at position " +
              std::to_string(position));
}

Result<std::vector<uint8_t>> hex_decode(std::string_view text) {
  std::vector<uint8_t> bytes(text.size() / 2);
  Status decoded = hex_decode_into(text, bytes);
  if (!decoded) return std::move(decoded).take_failure();
  return bytes;
}

}  // namespace tolvane
