#include <charconv>

#include "base/digits.h"
#include "keystore/keystore.h"

namespace tolvane {
namespace {

void append_integer(std::string& out, uint64_t value) {
  char digits[20];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end.ptr);
}

// The escape of every byte below 0x20 and of '"' and '\'; 0 for the bytes
// that are copied as they stand.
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

void append_text(std::string& out, std::string_view text) {
  out += '"';
  size_t run_start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    if (const char letter = short_escape(c); letter != 0) {
      out += '\\';
      out += letter;
    } else {
      out += "\\u00";
      out += lowercase_hex_digit(c >> 4);
      out += lowercase_hex_digit(c);
    }
  }
  out.append(text, run_start);
  out += '"';
}

}  // namespace

std::string keystore_to_json(const Keystore& record) {
  const Crypto& crypto = record.crypto;
  const KdfParams& kdf = crypto.kdfparams;
  std::string out;
  out.reserve(128);
  out += "{\"version\":";
  append_integer(out, record.version);
  out += ",\"id\":";
  append_text(out, record.id);
  out += ",\"address\":";
  append_text(out, record.address);
  out += ",\"crypto\":{\"cipher\":";
  append_text(out, crypto.cipher);
  out += ",\"ciphertext\":";
  append_text(out, crypto.ciphertext);
  out += ",\"cipherparams\":{\"iv\":";
  append_text(out, crypto.cipherparams.iv);
  out += ",\"tag\":";
  append_text(out, crypto.cipherparams.tag);
  out += "},\"kdf\":";
  append_text(out, crypto.kdf);
  out += ",\"kdfparams\":{\"n\":";
  append_integer(out, kdf.n);
  out += ",\"r\":";
  append_integer(out, kdf.r);
  out += ",\"p\":";
  append_integer(out, kdf.p);
  out += ",\"dklen\":";
  append_integer(out, kdf.dklen);
  out += ",\"salt\":";
  append_text(out, kdf.salt);
  out += "}}}";
  return out;
}

}  // namespace tolvane
