#include "crypto/hex.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "crypto/declassify.h"
#include "crypto/wipe.h"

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

// Returns all ones when lo <= x <= hi, else 0, without a branch (x, lo and hi
// are small, so x - lo and hi - x are negative exactly when x is out of range).
inline int range_mask(int x, int lo, int hi) { return ~(((x - lo) | (hi - x)) >> 31); }

// Returns the value of hex digit `c` (0..15; 0 for a non-digit) and ORs all
// ones into `bad` when `c` is no digit. Branch-free and table-free.
inline unsigned nibble_value(uint8_t c, int& bad) {
  int ch = c;
  int is_decimal = range_mask(ch, '0', '9');
  int folded = ch | 0x20;  // 'A'..'F' -> 'a'..'f'; no other byte lands there
  int is_letter = range_mask(folded, 'a', 'f');
  bad |= ~(is_decimal | is_letter);
  return static_cast<unsigned>(((ch - '0') & is_decimal) | ((folded - 'a' + 10) & is_letter));
}

// Returns true when `c` is a hex digit (for the error scan only).
bool is_hex_digit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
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
        body = "\\u{";
        if (byte >= 0x10) body += hex_digit(byte >> 4);
        body += hex_digit(byte & 0x0f);
        body += '}';
      } else if (byte < 0x80) {
        body = static_cast<char>(byte);
      } else {
        // U+0080..U+00FF in UTF-8: two bytes, 110000xx 10xxxxxx.
        body += static_cast<char>(0xc0 | (byte >> 6));
        body += static_cast<char>(0x80 | (byte & 0x3f));
      }
  }
  return "'" + body + "'";
}

Status hex_decode_into(std::string_view text, std::span<uint8_t> out) {
  if (text.size() % 2 != 0) return fail("Odd number of digits");
  if (out.size() != text.size() / 2) std::abort();  // caller's bug, not input

  const auto* digits = reinterpret_cast<const uint8_t*>(text.data());
  int bad = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned high = nibble_value(digits[2 * i], bad);
    unsigned low = nibble_value(digits[2 * i + 1], bad);
    out[i] = static_cast<uint8_t>((high << 4) | low);
  }
  declassify(&bad, sizeof bad);  // whether the text is well formed is public
  if (bad == 0) return {};

  // Malformed text: nothing partial is left behind, and the first bad byte is
  // located in a second, ordinary pass.
  secure_wipe(out.data(), out.size());
  size_t position = 0;
  while (is_hex_digit(digits[position])) ++position;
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
