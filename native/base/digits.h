// Digits of public text: JSON numbers and escapes, escapes in messages, the
// error scan of a hex text already known to be malformed. These branch on the byte they look at,
// so they are never used on secret digits; crypto/hex.h reads those without
// a branch.
#pragma once

namespace tolvane {

// Returns true when `c` is one of '0' to '9'. `c` is a byte value (0 to 255)
// or any other int, which is no digit (so a reader's end-of-text mark may be
// passed as it is).
constexpr bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }

// Returns the value 0 to 15 of the hex digit `c` ('0' to '9', 'a' to 'f',
// 'A' to 'F'), or -1 when `c` is no hex digit.
constexpr int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Returns the lowercase hex digit of `n` (0 to 15): '0' to '9', 'a' to 'f'.
constexpr char lowercase_hex_digit(unsigned n) { return "0123456789abcdef"[n & 0xF]; }

}  // namespace tolvane
