#include "operations/key_text.h"

#include <string>
#include <utility>

#include "base/utf8.h"
#include "crypto/declassify.h"  // the key text is secret: only public outcomes are let out
#include "crypto/hex.h"         // its digits go through the constant-time decoder
#include "keystore/seal.h"

namespace tolvane {
namespace {

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Returns true when `byte` is a hexadecimal digit. The test is arithmetic and
// only its outcome is declassified: the digits of a key text are secret, but
// that a byte is a digit (and so no White_Space, which is never a digit) is
// not. Trimming stops at the first digit without looking further into it.
bool is_hex_digit_public(unsigned char byte) {
  int bad = 0;
  (void)hex_digit_value_ct(byte, bad);
  declassify(&bad, sizeof bad);
  return bad == 0;
}

// Returns true when `text` starts with "0x", comparing without a branch on
// the bytes; only the outcome is declassified (for a well-formed text it is
// whether the prefix is there, since 'x' is no digit).
bool starts_with_hex_prefix(std::string_view text) {
  if (text.size() < 2) return false;
  int differs =
      (static_cast<unsigned char>(text[0]) ^ '0') | (static_cast<unsigned char>(text[1]) ^ 'x');
  declassify(&differs, sizeof differs);
  return differs == 0;
}

// Returns true when the character that starts at `text[at]` is White_Space,
// and stores its byte length in `length`.
bool white_space_at(std::string_view text, size_t at, size_t& length) {
  char32_t c;
  length = utf8_decode(text.substr(at), c);
  return is_white_space(c);
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    if (is_hex_digit_public(static_cast<unsigned char>(text[begin]))) break;
    size_t length = 0;
    if (!white_space_at(text, begin, length)) break;
    begin += length;
  }
  size_t end = text.size();
  while (end > begin) {
    if (is_hex_digit_public(static_cast<unsigned char>(text[end - 1]))) break;
    size_t start = end - 1;
    while (start > begin && is_utf8_continuation(static_cast<unsigned char>(text[start]))) --start;
    size_t length = 0;
    if (!white_space_at(text, start, length)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

Result<SecretBytes> decode_private_key_text(std::string_view text) {
  std::string_view digits = trim_white_space(text);
  if (starts_with_hex_prefix(digits)) digits.remove_prefix(2);
  if (digits.size() % 2 != 0) return fail("invalid private key hex: Odd number of digits");

  SecretBuffer decoded(digits.size() / 2);
  Status status = hex_decode_into(digits, decoded.bytes());
  if (!status) return fail("invalid private key hex: " + status.error());
  if (decoded.capacity() != kPrivateKeyLength) {
    // Released (wiped and freed) without ever being locked.
    return fail("invalid private key length: expected 32 bytes, got " +
                std::to_string(decoded.capacity()));
  }
  return SecretBytes::adopt(std::move(decoded), kPrivateKeyLength);
}

}  // namespace tolvane
