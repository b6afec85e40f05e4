#include "json/json_reader.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "base/digits.h"
#include "base/utf8.h"
#include "json/decimal_double.h"
#include "json/double_text.h"
#include "json/quoted_text.h"

namespace tolvane {
namespace {

constexpr std::string_view kControlCharacter =
    "control character (\\u0000-\\u001F) found while parsing a string";

// Returns a word with the high bit of each byte of `word` set that may be a
// double quote, a backslash or a byte below 0x20. The lowest set bit is
// always exact: a false mark (from a borrow) only appears in a byte more
// significant than a true one.
uint64_t string_special_marks(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101;
  constexpr uint64_t kHighs = 0x8080808080808080;
  const uint64_t quotes = word ^ (kOnes * '"');
  const uint64_t backslashes = word ^ (kOnes * '\\');
  return (((quotes - kOnes) & ~quotes) | ((backslashes - kOnes) & ~backslashes) |
          ((word - kOnes * 0x20) & ~word)) &
         kHighs;
}

bool is_string_special(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Returns the first byte in [p, end) that is a double quote, a backslash or
// below 0x20, or end: the bytes before it are string text as they stand.
// Eight bytes at a time, in portable integer arithmetic.
const unsigned char* find_string_special(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    const uint64_t marks = string_special_marks(word);
    if (marks != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + std::countr_zero(marks) / 8;
      }
      break;
    }
    p += 8;
  }
  while (p < end && !is_string_special(*p)) ++p;
  return p;
}

// Returns the character that the escape letter `letter` (the byte after a
// backslash) stands for, or 0 when it is 'u' (four hex digits follow) or no
// escape letter at all.
char short_escape_value(unsigned char letter) {
  switch (letter) {
    case '"':
    case '\\':
    case '/':
      return static_cast<char>(letter);
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The literal whose first byte is `c`: 't', 'f' or 'n'.
std::string_view literal_starting_with(int c) {
  return c == 't' ? "true" : c == 'f' ? "false" : "null";
}

bool is_high_surrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string json_number_found_text(const JsonNumber& number) {
  switch (number.kind) {
    case JsonNumber::Kind::kUnsigned:
      return "integer `" + std::to_string(number.magnitude) + "`";
    case JsonNumber::Kind::kNegative:
      return "integer `-" + std::to_string(number.magnitude) + "`";
    case JsonNumber::Kind::kDouble:
      break;
  }
  return "floating point `" + double_text(number.value) + "`";
}

JsonReader::JsonReader(std::string_view text)
    : begin_(reinterpret_cast<const unsigned char*>(text.data())),
      cursor_(begin_),
      end_(begin_ + text.size()) {}

int JsonReader::peek() {
  for (; cursor_ < end_; ++cursor_) {
    const unsigned char c = *cursor_;
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return c;
  }
  return kEnd;
}

Failure JsonReader::fail_at(std::string_view description, const unsigned char* at) const {
  size_t line = 1;
  const unsigned char* line_start = begin_;
  while (line_start < at) {
    const void* feed = std::memchr(line_start, '\n', static_cast<size_t>(at - line_start));
    if (feed == nullptr) break;
    ++line;
    line_start = static_cast<const unsigned char*>(feed) + 1;
  }
  std::string message(description);
  message += " at line ";
  message += std::to_string(line);
  message += " column ";
  message += std::to_string(at - line_start);
  return fail(std::move(message));
}

Failure JsonReader::fail_here(std::string_view description) const {
  return fail_at(description, cursor_);
}

Failure JsonReader::fail_at_next_byte(std::string_view description) const {
  return fail_at(description, cursor_ < end_ ? cursor_ + 1 : end_);
}

// The four hex digits after "\u" (the cursor is after the 'u'). The whole
// escape must be there before its digits are judged.
Status JsonReader::read_code_unit_escape(uint32_t& code_unit) {
  if (end_ - cursor_ < 4) {
    cursor_ = end_;
    return fail_here("EOF while parsing a string");
  }
  int value = 0;
  bool valid = true;
  for (int i = 0; i < 4; ++i) {
    const int digit = hex_digit_value(cursor_[i]);
    valid = valid && digit >= 0;
    value = value << 4 | (digit & 0xF);
  }
  cursor_ += 4;
  if (!valid) return fail_here("invalid escape");
  code_unit = static_cast<uint32_t>(value);
  return {};
}

// Scans from the cursor (inside a string) to the closing quote and consumes
// the quote. With `out`, the decoded text is appended to *out and surrogate
// escapes must pair up; without it (a skipped string) only the form is
// checked, and a \u escape needs no more than its four hex digits.
Status JsonReader::scan_string_body(std::string* out) {
  for (;;) {
    const unsigned char* special = find_string_special(cursor_, end_);
    if (out != nullptr) {
      out->append(reinterpret_cast<const char*>(cursor_), static_cast<size_t>(special - cursor_));
    }
    cursor_ = special;
    if (cursor_ == end_) return fail_here("EOF while parsing a string");
    if (*cursor_ == '"') {
      ++cursor_;
      return {};
    }
    if (*cursor_ < 0x20) return fail_at_next_byte(kControlCharacter);

    ++cursor_;  // the backslash
    if (cursor_ == end_) return fail_here("EOF while parsing a string");
    const unsigned char escape = *cursor_++;
    if (escape != 'u') {
      const char value = short_escape_value(escape);
      if (value == 0) return fail_here("invalid escape");
      if (out != nullptr) *out += value;
      continue;
    }
    uint32_t unit;
    if (Status read = read_code_unit_escape(unit); !read) return read;
    if (out == nullptr) continue;
    if (is_low_surrogate(unit)) return fail_here("lone leading surrogate in hex escape");
    if (is_high_surrogate(unit)) {
      // The low half must follow at once as another \u escape.
      for (const unsigned char expected : {'\\', 'u'}) {
        if (cursor_ == end_) return fail_here("EOF while parsing a string");
        if (*cursor_ != expected) return fail_at_next_byte("unexpected end of hex escape");
        ++cursor_;
      }
      uint32_t low;
      if (Status read = read_code_unit_escape(low); !read) return read;
      if (!is_low_surrogate(low)) return fail_here("lone leading surrogate in hex escape");
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
    }
    append_utf8(*out, unit);
  }
}

Status JsonReader::read_string(std::string& out) {
  out.clear();
  ++cursor_;  // the opening quote
  return scan_string_body(&out);
}

Result<std::string_view> JsonReader::read_key(std::string& scratch) {
  ++cursor_;  // the opening quote
  const unsigned char* start = cursor_;
  const unsigned char* special = find_string_special(cursor_, end_);
  if (special < end_ && *special == '"') {
    cursor_ = special + 1;
    return std::string_view(reinterpret_cast<const char*>(start),
                            static_cast<size_t>(special - start));
  }
  // Decode from the first special byte on; the bytes before it are as they stand.
  scratch.assign(reinterpret_cast<const char*>(start), static_cast<size_t>(special - start));
  cursor_ = special;
  if (Status decoded = scan_string_body(&scratch); !decoded) {
    return std::move(decoded).take_failure();
  }
  return std::string_view(scratch);
}

// Checks the grammar of the number at the cursor and consumes it. `integral`
// tells whether it has neither fraction nor exponent. A number cut off by
// the end of the text gives "invalid number" or "EOF while parsing a value"
// as `cut_off_is_invalid` says.
Status JsonReader::scan_number(bool cut_off_is_invalid, bool& integral) {
  const std::string_view cut_off =
      cut_off_is_invalid ? "invalid number" : "EOF while parsing a value";
  const auto digits_follow = [this] { return cursor_ < end_ && is_decimal_digit(*cursor_); };
  const auto skip_digits = [this] {
    while (cursor_ < end_ && is_decimal_digit(*cursor_)) ++cursor_;
  };
  integral = true;
  if (*cursor_ == '-') ++cursor_;
  if (cursor_ == end_) return fail_here(cut_off);
  if (*cursor_ == '0') {
    ++cursor_;
    if (digits_follow()) return fail_at_next_byte("invalid number");
  } else if (is_decimal_digit(*cursor_)) {
    skip_digits();
  } else {
    return fail_at_next_byte("invalid number");
  }
  if (cursor_ < end_ && *cursor_ == '.') {
    integral = false;
    ++cursor_;
    if (cursor_ == end_) return fail_here(cut_off);
    if (!digits_follow()) return fail_at_next_byte("invalid number");
    skip_digits();
  }
  if (cursor_ < end_ && (*cursor_ == 'e' || *cursor_ == 'E')) {
    integral = false;
    ++cursor_;
    if (cursor_ < end_ && (*cursor_ == '+' || *cursor_ == '-')) ++cursor_;
    if (cursor_ == end_) return fail_here(cut_off);
    if (!digits_follow()) return fail_at_next_byte("invalid number");
    skip_digits();
  }
  return {};
}

Result<JsonNumber> JsonReader::read_number() {
  const unsigned char* start = cursor_;
  bool integral;
  if (Status form = scan_number(false, integral); !form) return std::move(form).take_failure();
  const std::string_view text(reinterpret_cast<const char*>(start),
                              static_cast<size_t>(cursor_ - start));
  const bool negative = text.front() == '-';
  if (integral) {
    uint64_t magnitude = 0;
    bool fits = true;
    for (const char c : text.substr(negative ? 1 : 0)) {
      const unsigned digit = static_cast<unsigned>(c - '0');
      if (magnitude > (UINT64_MAX - digit) / 10) {
        fits = false;
        break;
      }
      magnitude = magnitude * 10 + digit;
    }
    if (fits && !negative) return JsonNumber{JsonNumber::Kind::kUnsigned, magnitude, 0};
    // -0 has no integer form; it is the double negative zero.
    if (fits && magnitude != 0 && magnitude <= uint64_t{1} << 63) {
      return JsonNumber{JsonNumber::Kind::kNegative, magnitude, 0};
    }
  }
  const double value = decimal_to_double(text);
  if (std::isinf(value)) return fail_here("number out of range");
  return JsonNumber{JsonNumber::Kind::kDouble, 0, value};
}

Status JsonReader::skip_number() {
  bool integral;
  return scan_number(true, integral);
}

Status JsonReader::skip_string() {
  ++cursor_;  // the opening quote
  return scan_string_body(nullptr);
}

// The cursor is at the first byte of `literal` ('t', 'f' or 'n').
Status JsonReader::check_literal(std::string_view literal) {
  ++cursor_;
  for (const char expected : literal.substr(1)) {
    if (cursor_ == end_) return fail_here("EOF while parsing a value");
    if (*cursor_ != static_cast<unsigned char>(expected)) {
      return fail_at_next_byte("expected ident");
    }
    ++cursor_;
  }
  return {};
}

Result<bool> JsonReader::next_member(bool first) {
  int next = peek();
  if (next == kEnd) return fail_here("EOF while parsing an object");
  if (next == '}') return false;
  if (!first) {
    if (next != ',') return fail_at_next_byte("expected `,` or `}`");
    ++cursor_;
    next = peek();
    if (next == '}') return fail_at_next_byte("trailing comma");
    if (next == kEnd) return fail_here("EOF while parsing a value");
  }
  if (next != '"') return fail_at_next_byte("key must be a string");
  return true;
}

Status JsonReader::member_colon() {
  const int c = peek();
  if (c == kEnd) return fail_here("EOF while parsing an object");
  if (c != ':') return fail_at_next_byte("expected `:`");
  ++cursor_;
  return {};
}

// A member of a skipped object, after its '{' or ',': the key and the colon.
Status JsonReader::skip_key_and_colon() {
  const int c = peek();
  if (c == kEnd) return fail_here("EOF while parsing an object");
  if (c != '"') return fail_at_next_byte("key must be a string");
  if (Status key = skip_string(); !key) return key;
  return member_colon();
}

Status JsonReader::skip_value() {
  open_brackets_.clear();
  for (;;) {
    // A value starts here.
    const int c = peek();
    switch (c) {
      case kEnd:
        return fail_here("EOF while parsing a value");
      case 't':
      case 'f':
      case 'n':
        if (Status literal = check_literal(literal_starting_with(c)); !literal) return literal;
        break;
      case '"':
        if (Status string = skip_string(); !string) return string;
        break;
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        if (Status number = skip_number(); !number) return number;
        break;
      case '[':
      case '{': {
        ++cursor_;
        const int next = peek();
        if (next == (c == '[' ? ']' : '}')) {  // empty: a complete value
          ++cursor_;
          break;
        }
        if (next == kEnd) {
          return fail_here(c == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
        }
        open_brackets_.push_back(static_cast<unsigned char>(c));
        if (c == '{') {
          if (Status member = skip_key_and_colon(); !member) return member;
        }
        continue;  // to the first element's value
      }
      default:
        return fail_at_next_byte("expected value");
    }

    // A value is complete: close the brackets that end after it, up to the
    // comma before the next value.
    for (;;) {
      if (open_brackets_.empty()) return {};
      const bool in_object = open_brackets_.back() == '{';
      const int next = peek();
      if (next == ',') {
        ++cursor_;
        if (in_object) {
          if (Status member = skip_key_and_colon(); !member) return member;
        }
        break;
      }
      if (next == (in_object ? '}' : ']')) {
        ++cursor_;
        open_brackets_.pop_back();
        continue;
      }
      if (next == kEnd) {
        return fail_here(in_object ? "EOF while parsing an object" : "EOF while parsing a list");
      }
      return fail_at_next_byte(in_object ? "expected `,` or `}`" : "expected `,` or `]`");
    }
  }
}

Failure JsonReader::invalid_type(std::string_view expecting) {
  std::string found;
  const int c = peek();
  switch (c) {
    case kEnd:
      return fail_here("EOF while parsing a value");
    case 't':
    case 'f':
    case 'n': {
      const std::string_view literal = literal_starting_with(c);
      if (Status read = check_literal(literal); !read) return std::move(read).take_failure();
      found = c == 'n' ? "null" : "boolean `" + std::string(literal) + "`";
      break;
    }
    case '"': {
      std::string text;
      if (Status read = read_string(text); !read) return std::move(read).take_failure();
      found = "string ";
      append_quoted_text(found, text);
      break;
    }
    case '[':
      found = "sequence";
      break;
    case '{':
      found = "map";
      break;
    default: {
      if (c != '-' && !is_decimal_digit(c)) return fail_at_next_byte("expected value");
      Result<JsonNumber> number = read_number();
      if (!number) return std::move(number).take_failure();
      found = json_number_found_text(number.value());
    }
  }
  return fail_here("invalid type: " + found + ", expected " + std::string(expecting));
}

}  // namespace tolvane
