// UTF-8 one character at a time, for text that is shown or trimmed and for
// messages: decoding, encoding, and the \u{...} escape of a code point. All
// of it branches on the bytes and values it handles, so none of it is used
// on secret bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/digits.h"

namespace tolvane {

// U+FFFD, the code point that stands for a byte that starts no valid
// sequence.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Returns true when `byte` is a continuation byte (10xxxxxx): one that never
// starts a character.
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes the character at the start of `text` (not empty) into
// `code_point` and returns its length in bytes, 1 to 4. A byte that starts
// no valid sequence (a continuation byte, C0, C1, F5 to FF, a lead byte
// without all of its continuation bytes, an overlong form, a surrogate
// U+D800 to U+DFFF, a value above U+10FFFF) gives kReplacementCharacter and
// length 1, so that decoding goes on at the next byte. Allocates nothing.
inline size_t utf8_decode(std::string_view text, char32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const auto invalid = [&] {
    code_point = kReplacementCharacter;
    return size_t{1};
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t length;
  char32_t value;
  char32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return invalid();
  }
  if (text.size() < length) return invalid();
  for (size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(byte(i))) return invalid();
    value = value << 6 | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return invalid();
  }
  code_point = value;
  return length;
}

// Appends the UTF-8 form of `code_point` (at most U+10FFFF, no surrogate):
// 1 to 4 bytes.
inline void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | code_point >> 6);
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | code_point >> 12);
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code_point >> 18);
    out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Appends the escape that messages show for `code_point` (at most
// U+10FFFF): "\u{", its lowercase hex digits without leading zeros, "}"
// (U+001B is \u{1b}, U+0000 is \u{0}).
inline void append_code_point_escape(std::string& out, char32_t code_point) {
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && (code_point >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += lowercase_hex_digit(code_point >> shift);
  out += '}';
}

}  // namespace tolvane
