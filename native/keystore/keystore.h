// The keystore document: its records, the writer that turns a record into
// document text and the reader that turns document text back into a record.
//
// Each record's fields are listed in field order: the writer writes them in
// this order, the reader's array form takes them in this order, and a record
// missing several fields is reported by the first missing one in this order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tolvane {

struct KdfParams {
  uint32_t n;  // the scrypt cost N itself, not its logarithm
  uint32_t r;
  uint32_t p;
  size_t dklen;  // derived key length in bytes
  std::string salt;

  bool operator==(const KdfParams&) const = default;
};

struct CipherParams {
  std::string iv;
  std::string tag;

  bool operator==(const CipherParams&) const = default;
};

struct Crypto {
  std::string cipher;
  std::string ciphertext;
  CipherParams cipherparams;
  std::string kdf;
  KdfParams kdfparams;

  bool operator==(const Crypto&) const = default;
};

struct Keystore {
  uint8_t version;
  std::string id;
  std::string address;
  Crypto crypto;

  bool operator==(const Keystore&) const = default;
};

// Returns the document text of `record`: every record as a JSON object with
// its fields in field order, no whitespace anywhere, numbers in plain decimal
// digits, text fields as JSON strings (json/json_writer.h: '"' and '\'
// escaped by a backslash, U+0008, U+0009, U+000A, U+000C, U+000D as
// \b \t \n \f \r and the other characters below U+0020 as \u00xx
// (lowercase); everything else, the solidus, U+007F and non-ASCII included,
// is copied as it stands).
// Never fails.
std::string keystore_to_json(const Keystore& record);

// Reads `text` (UTF-8) as a keystore document and returns the complete
// record, or the first failure as "<description> at line L column C".
// The reader judges form only: JSON syntax, the shape of every record
// (object form, or array form with the field values in field order, chosen
// per record by its first byte), each field present exactly once, each
// value's JSON type and each number within its field's integer type
// (version: uint8_t; n, r, p: uint32_t; dklen: size_t). Members with other
// keys are skipped whatever their value. Any text is accepted in a text
// field. Only the record's own text fields are copied out of `text`.
Result<Keystore> keystore_from_json(std::string_view text);

}  // namespace tolvane
