// Hexadecimal text: writing (lowercase) and reading (either case).
//
// Both directions handle private keys, so the per-byte work on well-formed
// input is branch-free arithmetic: no branch and no table index depends on a
// digit or a byte value. Only a text already known to be malformed is scanned
// again, with ordinary branches, to locate and describe its first bad byte.
// Digits of public text are read with base/digits.h instead.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvane {

// Returns the value of the hex digit `c` ('0' to '9', 'a' to 'f', 'A' to 'F'
// give 0 to 15; a byte that is no digit gives 0) and ORs all ones into `bad`
// when `c` is no digit, leaving `bad` as it was otherwise. No branch and no
// table index depends on `c`: for secret digits.
inline unsigned hex_digit_value_ct(uint8_t c, int& bad) {
  // All ones when lo <= x <= hi, else 0: x - lo and hi - x are small, and
  // negative exactly when x is out of range.
  const auto range_mask = [](int x, int lo, int hi) { return ~(((x - lo) | (hi - x)) >> 31); };
  const int ch = c;
  const int is_decimal = range_mask(ch, '0', '9');
  const int folded = ch | 0x20;  // 'A'..'F' -> 'a'..'f'; no other byte lands there
  const int is_letter = range_mask(folded, 'a', 'f');
  bad |= ~(is_decimal | is_letter);
  return static_cast<unsigned>(((ch - '0') & is_decimal) | ((folded - 'a' + 10) & is_letter));
}

// Writes the 2 * bytes.size() lowercase hex digits of `bytes` to `out`, high
// nibble first, no separators and no terminator. Allocates nothing; no
// branch depends on a byte.
// bytes: the bytes to write (may be secret).
// out:   room for exactly 2 * bytes.size() characters.
void hex_write(std::span<const uint8_t> bytes, char* out);

// Returns the lowercase hex text of `bytes` (2 * bytes.size() characters).
// Use only for non-secret bytes: the string is ordinary heap memory.
std::string hex_string(std::span<const uint8_t> bytes);

// Returns `byte`, read as the code point U+0000..U+00FF, as a quoted character
// for error messages: '\0', '\t', '\n', '\r', '\'', '\\'; the other bytes 01 to
// 1F and 7F as '\u{h}' (lowercase, no leading zeros: '\u{b}', '\u{1b}');
// every other byte as its character in UTF-8 ('g', '"', byte C3 as 'Ã').
// Branches on `byte`: only for a byte that is public (a text's first bad one).
std::string quote_byte(uint8_t byte);

// Decodes hex `text` (digits 0-9, a-f, A-F; no prefix) into `out`.
// Returns success, or the failure
//   "Odd number of digits" when text has an odd byte count (checked before
//                          any digit is looked at), else
//   "Invalid character " + quote_byte(b) + " at position " + offset
//                          for the first byte b that is no digit, offset
//                          counting bytes from 0.
// text: the digits, taken as bytes (may be secret).
// out:  exactly text.size() / 2 bytes (a mismatch ends the process). On
//       success it holds the decoded bytes; on failure it is all zero.
// Allocates nothing on success; only whether the whole text is well formed
// is branched on, never a single digit.
Status hex_decode_into(std::string_view text, std::span<uint8_t> out);

// Returns the decoded bytes of hex `text` or the failure of hex_decode_into.
// Use only for non-secret fields: the vector is ordinary heap memory.
Result<std::vector<uint8_t>> hex_decode(std::string_view text);

}  // namespace tolvane
