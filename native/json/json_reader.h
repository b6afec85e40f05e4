// JsonReader: one forward pass over JSON text (RFC 8259), the layer under the
// keystore reader. It reads strings, numbers and literals, skips whole values
// that nobody wants, names a found value for "invalid type" messages and
// makes every message with the position it belongs to.
//
// Positions are byte offsets into the text; a message ends with
// " at line L column C" for an offset q, where L is 1 plus the number of line
// feeds among the first q bytes and C the number of those bytes after the
// last such line feed. A syntax message is placed just after the offending
// byte (at the end of the text when the text ran out).
//
// The reader borrows the text; it must outlive the reader. Nothing is
// allocated except the decoded strings that the caller asks for and, while a
// value is skipped, one byte per open bracket.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvane {

// A number read from JSON text. An integer without fraction or exponent is
// kept exactly when it fits: kUnsigned for 0 to 18446744073709551615,
// kNegative for -1 to -9223372036854775808. Everything else (a fraction, an
// exponent, -0, a wider integer) is a kDouble.
struct JsonNumber {
  enum class Kind : uint8_t { kUnsigned, kNegative, kDouble };
  Kind kind;
  uint64_t magnitude;  // kUnsigned: the value; kNegative: its absolute value
  double value;        // kDouble: the nearest double
};

// Returns how an "invalid type" or "invalid value" message names `number`:
// "integer `42`", "integer `-1`" or "floating point `3.0`".
std::string json_number_found_text(const JsonNumber& number);

class JsonReader {
 public:
  // The result of peek(): a byte value 0 to 255, or kEnd.
  static constexpr int kEnd = -1;

  explicit JsonReader(std::string_view text);

  // Consumes whitespace (space, tab, line feed, carriage return; nothing
  // else) and returns the next byte without consuming it, or kEnd.
  int peek();
  // Consumes the next byte. Precondition: peek() != kEnd.
  void advance() { ++cursor_; }
  // The read offset: bytes consumed so far.
  size_t offset() const { return static_cast<size_t>(cursor_ - begin_); }

  // Reads the string whose opening double quote is the next byte and puts
  // its decoded text into `out` (replacing what it held). Escapes are
  // decoded, surrogate escapes must pair up, \u0000 gives U+0000.
  Status read_string(std::string& out);
  // Reads a string like read_string (the next byte is its opening quote) and
  // returns its decoded text: a view into the text itself when the string
  // has no escape, else a view of `scratch`, which holds the decoded text.
  // The view lives until the text or `scratch` changes.
  Result<std::string_view> read_key(std::string& scratch);
  // Reads the number whose '-' or first digit is the next byte. A number cut
  // off by the end of the text gives "EOF while parsing a value"; one beyond
  // the largest finite double, "number out of range" (placed at its last
  // digit).
  Result<JsonNumber> read_number();
  // Steps to an object's next member: the next byte follows the object's
  // '{' (`first`) or a member's value. Consumes the ',' between two members
  // and returns true when a key's opening quote is next, or false when the
  // object's '}' is next (not consumed). Fails with "EOF while parsing an
  // object", "expected `,` or `}`", "trailing comma", "EOF while parsing a
  // value" or "key must be a string", placed at the byte that caused it.
  Result<bool> next_member(bool first);
  // Consumes the ':' after a member's key, or fails with "EOF while parsing
  // an object" or "expected `:`".
  Status member_colon();
  // Reads and throws away the value that starts at the next byte (after
  // whitespace), nested to any depth, checking its form only. Open brackets
  // are kept on an explicit stack, so depth costs one byte each and no call
  // stack. Numbers are tested for grammar alone (a cut-off one is "invalid
  // number"; none is out of range) and \u escapes need only four hex digits.
  Status skip_value();

  // Returns the failure for the value that starts at the next byte, which
  // is not of the kind the caller expected: "invalid type: F, expected E"
  // with F the found value's name ("boolean `true`", "null", "integer `4`",
  // "floating point `0.5`", "string \"...\"", "sequence", "map") and E
  // `expecting`. A literal, number or string is read whole first, so its own
  // syntax failure comes first and the message is placed after it; an array
  // or object is not entered and the message is placed before its bracket.
  // A byte that begins no value gives "expected value"; the end of the text
  // "EOF while parsing a value".
  Failure invalid_type(std::string_view expecting);

  // Returns the failure `description` placed at the read offset.
  Failure fail_here(std::string_view description) const;
  // Returns the failure `description` placed just after the next byte (not
  // consumed), or at the end of the text when there is none: the position
  // of a syntax failure caused by that byte.
  Failure fail_at_next_byte(std::string_view description) const;

 private:
  Failure fail_at(std::string_view description, const unsigned char* at) const;
  Status scan_string_body(std::string* out);
  Status read_code_unit_escape(uint32_t& code_unit);
  Status skip_string();
  Status skip_number();
  Status check_literal(std::string_view literal);
  Status scan_number(bool cut_off_is_invalid, bool& integral);
  Status skip_key_and_colon();

  const unsigned char* begin_;
  const unsigned char* cursor_;
  const unsigned char* end_;
  // The open brackets of the value being skipped, innermost last.
  std::vector<unsigned char> open_brackets_;
};

}  // namespace tolvane
