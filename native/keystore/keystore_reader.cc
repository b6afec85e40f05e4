/*
 * Turns keystore text into a record by recursive descent over one JsonReader, whose read offset
 * all the functions share. read_record looks at a record's first byte and hands over to the object
 * or the array form; both read values through the record type's Shape, whose read_field calls
 * read_record again for nested records. The object form finds a field by its key, the array form
 * by its position, so both depend on the same indexes. The first failure is passed up unchanged
 * and ends the read. Values are written into the record as they are read, and it is returned only
 * after the whole text has passed.
 */
#include <array>
#include <limits>
#include <utility>

#include "base/digits.h"
#include "json/json_reader.h"
#include "keystore/keystore.h"

namespace tolvane {
namespace {

// How a record is read: its expecting texts, its keys in field order, and
// read_field, which reads the value of field `index` into the record. The
// records nest only three deep, so reading recurses over their structure;
// skipped values of other keys never recurse.
template <class Record>
struct Shape;

Status read_text(JsonReader& in, std::string& out) {
  const int next = in.peek();
  if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
  if (next != '"') return in.invalid_type("a string");
  return in.read_string(out);
}

// `expecting` names the C++ type of the field.
template <class Integer>
Status read_integer(JsonReader& in, std::string_view expecting, Integer& out) {
  const int next = in.peek();
  if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
  // Turns away other kinds of value first, because read_number needs a '-' or a digit as the next
  // byte.
  if (next != '-' && !is_decimal_digit(next)) return in.invalid_type(expecting);
  Result<JsonNumber> read = in.read_number();
  if (!read) return std::move(read).take_failure();
  const JsonNumber& number = read.value();
  if (number.kind == JsonNumber::Kind::kDouble) {
    // The number is already consumed, so the message is put together here and placed after it;
    // invalid_type would look at the value that follows.
    return in.fail_here("invalid type: " + json_number_found_text(number) + ", expected " +
                        std::string(expecting));
  }
  // The kind has to be tested as well as the range: -1 has magnitude 1, which would pass as 1. For
  // a uint8_t field, 255 is accepted and 256 fails as an invalid value.
  if (number.kind == JsonNumber::Kind::kNegative ||
      number.magnitude > std::numeric_limits<Integer>::max()) {
    return in.fail_here("invalid value: " + json_number_found_text(number) + ", expected " +
                        std::string(expecting));
  }
  out = static_cast<Integer>(number.magnitude);
  return {};
}

// Declared ahead because the Shape specializations below call it for nested records, while its
// definition needs those specializations.
template <class Record>
Status read_record(JsonReader& in, Record& out);

template <>
struct Shape<KdfParams> {
  static constexpr std::string_view kExpecting = "struct KdfParams";
  static constexpr std::string_view kArrayExpecting = "struct KdfParams with 5 elements";
  // A key's place here is the index that read_field switches on, and the array's size is the count
  // named in kArrayExpecting. Adding or moving a field means changing all three together.
  static constexpr std::array<std::string_view, 5> kKeys = {"n", "r", "p", "dklen", "salt"};
  static Status read_field(JsonReader& in, size_t index, KdfParams& out) {
    switch (index) {
      case 0:
        return read_integer(in, "uint32_t", out.n);
      case 1:
        return read_integer(in, "uint32_t", out.r);
      case 2:
        return read_integer(in, "uint32_t", out.p);
      case 3:
        return read_integer(in, "size_t", out.dklen);
      // Both callers keep index below kKeys.size(), so the default case stands for the last field
      // alone.
      default:
        return read_text(in, out.salt);
    }
  }
};

template <>
struct Shape<CipherParams> {
  static constexpr std::string_view kExpecting = "struct CipherParams";
  static constexpr std::string_view kArrayExpecting = "struct CipherParams with 2 elements";
  static constexpr std::array<std::string_view, 2> kKeys = {"iv", "tag"};
  static Status read_field(JsonReader& in, size_t index, CipherParams& out) {
    return read_text(in, index == 0 ? out.iv : out.tag);
  }
};

template <>
struct Shape<Crypto> {
  static constexpr std::string_view kExpecting = "struct Crypto";
  static constexpr std::string_view kArrayExpecting = "struct Crypto with 5 elements";
  static constexpr std::array<std::string_view, 5> kKeys = {"cipher", "ciphertext", "cipherparams",
                                                            "kdf", "kdfparams"};
  static Status read_field(JsonReader& in, size_t index, Crypto& out) {
    switch (index) {
      case 0:
        return read_text(in, out.cipher);
      case 1:
        return read_text(in, out.ciphertext);
      case 2:
        return read_record(in, out.cipherparams);
      case 3:
        return read_text(in, out.kdf);
      default:
        return read_record(in, out.kdfparams);
    }
  }
};

template <>
struct Shape<Keystore> {
  static constexpr std::string_view kExpecting = "struct Keystore";
  static constexpr std::string_view kArrayExpecting = "struct Keystore with 4 elements";
  static constexpr std::array<std::string_view, 4> kKeys = {"version", "id", "address", "crypto"};
  static Status read_field(JsonReader& in, size_t index, Keystore& out) {
    switch (index) {
      case 0:
        return read_integer(in, "uint8_t", out.version);
      case 1:
        return read_text(in, out.id);
      case 2:
        return read_text(in, out.address);
      default:
        return read_record(in, out.crypto);
    }
  }
};

// Returns the index of `key` among `keys`, or keys.size() for another key.
template <size_t kCount>
size_t field_index(const std::array<std::string_view, kCount>& keys, std::string_view key) {
  for (size_t i = 0; i < kCount; ++i) {
    if (keys[i] == key) return i;
  }
  return kCount;
}

// The object form; the next byte is its '{'. Keys are compared where they
// stand in the text (read_key decodes only a key with escapes).
template <class Record>
Status read_object(JsonReader& in, Record& out) {
  using RecordShape = Shape<Record>;
  constexpr size_t kCount = RecordShape::kKeys.size();
  in.advance();
  // One bit per field is enough room, as no Shape has more than five keys.
  unsigned filled = 0;  // bit i: field i has its value
  std::string scratch;
  for (bool first = true;; first = false) {
    Result<bool> member = in.next_member(first);
    if (!member) return std::move(member).take_failure();
    if (!member.value()) break;

    // The view may point into scratch, so it is good only until the next read_key; by then only
    // the index is still needed.
    Result<std::string_view> key = in.read_key(scratch);
    if (!key) return std::move(key).take_failure();
    const size_t index = field_index(RecordShape::kKeys, key.value());
    // Tested before the value is read, so a second value never overwrites the first. Unknown keys
    // have index kCount and no bit, so they may repeat.
    if (index < kCount && (filled >> index & 1) != 0) {
      // Placed after the closing test: whitespace, and the '}' if it is next.
      std::string message = "duplicate field `" + std::string(key.value()) + "`";
      if (in.peek() == '}') in.advance();
      return in.fail_here(message);
    }

    if (Status colon = in.member_colon(); !colon) return colon;
    if (index == kCount) {
      if (Status skipped = in.skip_value(); !skipped) return skipped;
      continue;
    }
    if (Status value = RecordShape::read_field(in, index, out); !value) return value;
    // Set only once the value has been read. After n and p of KdfParams, filled is binary 101, and
    // a second p finds bit 2 set.
    filled |= 1u << index;
  }

  // next_member leaves the '}' unread. Consuming it first places a missing-field message just
  // after the object.
  in.advance();  // the '}'
  // Goes in field order, not text order: a KdfParams object holding only p reports n, the lowest
  // clear bit.
  for (size_t i = 0; i < kCount; ++i) {
    if ((filled >> i & 1) == 0) {
      return in.fail_here("missing field `" + std::string(RecordShape::kKeys[i]) + "`");
    }
  }
  return {};
}

// The array form; the next byte is its '['. Exactly the record's fields, in
// field order; fewer is "invalid length", more is "trailing characters".
template <class Record>
Status read_array(JsonReader& in, Record& out) {
  using RecordShape = Shape<Record>;
  constexpr size_t kCount = RecordShape::kKeys.size();
  in.advance();
  for (size_t index = 0; index < kCount; ++index) {
    int next = in.peek();
    if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a list");
    // Tested before the comma, so a list that ends early is reported by its length: [1,8] for
    // KdfParams reads n and r, then meets ']' at index 2 and gives "invalid length 2".
    if (next == ']') {
      in.advance();
      return in.fail_here("invalid length " + std::to_string(index) + ", expected " +
                          std::string(RecordShape::kArrayExpecting));
    }
    if (index > 0) {
      if (next != ',') return in.fail_at_next_byte("expected `,` or `]`");
      in.advance();
      // A comma promises another value, so a ']' or the end of the text gets its own message here,
      // before read_field could report it as a wrong value.
      next = in.peek();
      if (next == ']') return in.fail_at_next_byte("trailing comma");
      if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
    }
    if (Status value = RecordShape::read_field(in, index, out); !value) return value;
  }

  // Every field has its value now, so only ']' is welcome. For CipherParams, ["a","b",] gives
  // "trailing comma" and ["a","b","c"] gives "trailing characters".
  const int next = in.peek();
  if (next == ']') {
    in.advance();
    return {};
  }
  if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a list");
  if (next == ',') {
    in.advance();
    return in.fail_at_next_byte(in.peek() == ']' ? "trailing comma" : "trailing characters");
  }
  return in.fail_at_next_byte("trailing characters");
}

template <class Record>
Status read_record(JsonReader& in, Record& out) {
  const int next = in.peek();
  if (next == JsonReader::kEnd) return in.fail_here("EOF while parsing a value");
  // The form is chosen afresh for each record, so an object may hold a nested record written as an
  // array, and the other way round.
  if (next == '{') return read_object(in, out);
  if (next == '[') return read_array(in, out);
  return in.invalid_type(Shape<Record>::kExpecting);
}

}  // namespace

Result<Keystore> keystore_from_json(std::string_view text) {
  JsonReader in(text);
  Keystore record{};
  if (Status read = read_record(in, record); !read) return std::move(read).take_failure();
  // peek() passes over whitespace after the document, so only a further byte of another kind
  // fails.
  if (in.peek() != JsonReader::kEnd) return in.fail_at_next_byte("trailing characters");
  return record;
}

}  // namespace tolvane
