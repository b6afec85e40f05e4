#include "json/quoted_text.h"

#include <cstdint>

#include "json/escaped_code_points.h"

namespace tolvane {
namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// Decodes the UTF-8 sequence at the start of `text` (not empty) into
// `code_point` and returns its length in bytes. An invalid sequence (a stray
// continuation byte, a cut-off, overlong or surrogate form, a value above
// U+10FFFF) gives kReplacement for its first byte alone.
size_t decode_utf8(std::string_view text, uint32_t& code_point) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  size_t length;
  uint32_t value;
  uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    code_point = kReplacement;
    return 1;
  }
  if (text.size() < length) {
    code_point = kReplacement;
    return 1;
  }
  for (size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      code_point = kReplacement;
      return 1;
    }
    value = value << 6 | (byte(i) & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    code_point = kReplacement;
    return 1;
  }
  code_point = value;
  return length;
}

void append_code_point_escape(std::string& out, uint32_t code_point) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  out += "\\u{";
  int shift = 20;
  while (shift > 0 && (code_point >> shift) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) out += kHexDigits[code_point >> shift & 0xF];
  out += '}';
}

}  // namespace

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    uint32_t code_point;
    const size_t length = decode_utf8(text, code_point);
    switch (code_point) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (shown_escaped(code_point)) {
          append_code_point_escape(out, code_point);
        } else if (length == 1 && code_point >= 0x80) {
          out += "\xEF\xBF\xBD";  // U+FFFD in place of an invalid byte
        } else {
          out.append(text.data(), length);
        }
    }
    text.remove_prefix(length);
  }
  out += '"';
}

}  // namespace tolvane
