/*
 * Appends JSON straight to a caller's string. Each member goes out as a comma if one is due, the
 * quoted key, a colon and the value, and a single flag decides on the comma. No nesting depth is
 * kept, so the output is well formed only when opens and closes pair up.
 */
#include "json/json_writer.h"

#include <charconv>

#include "base/digits.h"

namespace tolvane {
namespace {

// The escape letter of '"', '\' and the five controls that JSON names; 0 for
// the other bytes.
char short_escape(unsigned char c) {
  switch (c) {
    case '"':
      return '"';
    case '\\':
      return '\\';
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return 0;
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  out += '"';
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the plain bytes gathered since the last escape as one run: for ab"c the quote at i =
    // 2 sends out ab, and run_start becomes 3.
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    if (const char letter = short_escape(c); letter != 0) {
      out += '\\';
      out += letter;
    } else {
      out += "\\u00";
      // Only bytes below 0x20 get here, so this digit is 0 or 1.
      out += lowercase_hex_digit(c >> 4);
      out += lowercase_hex_digit(c);
    }
  }
  out.append(text, run_start);
  out += '"';
}

void JsonWriter::open_object() {
  out_ += '{';
  first_member_ = true;
}

void JsonWriter::open_object(std::string_view name) {
  key(name);
  open_object();
}

void JsonWriter::close_object() {
  out_ += '}';
  // The object just closed was itself a member, so the next key beside it needs a comma, even if
  // the closed object was empty.
  first_member_ = false;
}

void JsonWriter::text(std::string_view name, std::string_view value) {
  key(name);
  append_json_string(out_, value);
}

void JsonWriter::integer(std::string_view name, uint64_t value) {
  key(name);
  // The largest uint64_t, 18446744073709551615, has 20 digits, so to_chars cannot run out of room.
  char digits[20];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out_.append(digits, end.ptr);
}

void JsonWriter::key(std::string_view name) {
  if (!first_member_) out_ += ',';
  first_member_ = false;
  append_json_string(out_, name);
  out_ += ':';
}

}  // namespace tolvane
