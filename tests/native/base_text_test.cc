// The text helpers of base/ that several layers share: the UTF-8 decoder's
// rules (boundaries, overlongs, surrogates, the largest code point, cut-off
// and broken sequences), the encoder against it, and the public hex-digit
// reader against the constant-time one of crypto/hex.h.
#include <gtest/gtest.h>

#include <string>

#include "base/digits.h"
#include "base/utf8.h"
#include "crypto/hex.h"

namespace tolvane {
namespace {

struct DecodeCase {
  const char* name;
  std::string text;
  char32_t code_point;  // of the first character
  size_t length;        // its length in bytes; 1 with U+FFFD for an invalid byte
};

const DecodeCase kDecodeCases[] = {
    {"ASCII", "A", U'A', 1},
    {"U+0000", std::string(1, '\0'), 0, 1},
    {"U+007F", "\x7F", 0x7F, 1},
    {"U+0080, the first two-byte", "\xC2\x80", 0x80, 2},
    {"U+07FF", "\xDF\xBF", 0x7FF, 2},
    {"U+0800, the first three-byte", "\xE0\xA0\x80", 0x800, 3},
    {"U+D7FF, below the surrogates", "\xED\x9F\xBF", 0xD7FF, 3},
    {"U+E000, above the surrogates", "\xEE\x80\x80", 0xE000, 3},
    {"U+FFFD itself", "\xEF\xBF\xBD", 0xFFFD, 3},
    {"U+FFFF", "\xEF\xBF\xBF", 0xFFFF, 3},
    {"U+10000, the first four-byte", "\xF0\x90\x80\x80", 0x10000, 4},
    {"U+10FFFF, the largest", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
    {"only the first character", "\xC3\xA9z", 0xE9, 2},
    {"stray continuation byte", "\x80", kReplacementCharacter, 1},
    {"overlong two-byte C0", "\xC0\x80", kReplacementCharacter, 1},
    {"overlong two-byte C1", "\xC1\xBF", kReplacementCharacter, 1},
    {"overlong three-byte", "\xE0\x9F\xBF", kReplacementCharacter, 1},
    {"overlong four-byte", "\xF0\x8F\xBF\xBF", kReplacementCharacter, 1},
    {"surrogate U+D800", "\xED\xA0\x80", kReplacementCharacter, 1},
    {"surrogate U+DFFF", "\xED\xBF\xBF", kReplacementCharacter, 1},
    {"above U+10FFFF", "\xF4\x90\x80\x80", kReplacementCharacter, 1},
    {"lead byte F5", "\xF5\x80\x80\x80", kReplacementCharacter, 1},
    {"byte FF", "\xFF", kReplacementCharacter, 1},
    {"cut off after two of three", "\xE2\x82", kReplacementCharacter, 1},
    {"cut off after one of four", "\xF0", kReplacementCharacter, 1},
    {"no continuation in the middle", "\xE2\x28\xA1", kReplacementCharacter, 1},
};

TEST(Utf8, DecodesValidSequencesAndReplacesInvalidBytes) {
  for (const DecodeCase& c : kDecodeCases) {
    char32_t code_point = 0;
    EXPECT_EQ(utf8_decode(c.text, code_point), c.length) << c.name;
    EXPECT_EQ(code_point, c.code_point) << c.name;
  }
}

TEST(Utf8, EncodesEachValidCharacterAsItWasDecoded) {
  for (const DecodeCase& c : kDecodeCases) {
    if (c.code_point == kReplacementCharacter && c.length == 1) continue;
    std::string encoded;
    append_utf8(encoded, c.code_point);
    EXPECT_EQ(encoded, c.text.substr(0, c.length)) << c.name;
  }
}

TEST(HexDigits, PublicAndConstantTimeReadersAgreeOnEveryByte) {
  for (int byte = 0; byte < 256; ++byte) {
    int bad = 0;
    const unsigned value = hex_digit_value_ct(static_cast<uint8_t>(byte), bad);
    const int expected = hex_digit_value(byte);
    if (expected < 0) {
      EXPECT_EQ(bad, ~0) << byte;
      EXPECT_EQ(value, 0u) << byte;
    } else {
      EXPECT_EQ(bad, 0) << byte;
      EXPECT_EQ(static_cast<int>(value), expected) << byte;
    }
  }
}

}  // namespace
}  // namespace tolvane
