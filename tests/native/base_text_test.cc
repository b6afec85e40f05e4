// The text helpers of base/ that several layers share: the UTF-8 decoder's
// rules (boundaries, overlongs, surrogates, the largest code point, cut-off
// and broken sequences), the encoder against it, and the public hex-digit
// reader against the constant-time one of crypto/hex.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "base/digits.h"
#include "base/utf8.h"
#include "crypto/hex.h"

namespace tolvane {
namespace {

// Single characters at the edges of each length, and of the surrogate range.
const std::pair<std::string, char32_t> kValid[] = {
    {"A", U'A'},
    {std::string(1, '\0'), 0},
    {"\x7F", 0x7F},
    {"\xC2\x80", 0x80},
    {"\xDF\xBF", 0x7FF},
    {"\xE0\xA0\x80", 0x800},
    {"\xED\x9F\xBF", 0xD7FF},
    {"\xEE\x80\x80", 0xE000},
    {"\xEF\xBF\xBD", 0xFFFD},
    {"\xEF\xBF\xBF", 0xFFFF},
    {"\xF0\x90\x80\x80", 0x10000},
    {"\xF4\x8F\xBF\xBF", 0x10FFFF},
};

// Texts whose first byte starts no valid sequence, by rule.
const std::string kInvalid[] = {
    // continuation bytes
    "\x80",
    "\xBF",
    // overlong forms of two, three and four bytes
    "\xC0\x80",
    "\xC1\xBF",
    "\xE0\x9F\xBF",
    "\xF0\x8F\xBF\xBF",
    // the surrogates U+D800 and U+DFFF
    "\xED\xA0\x80",
    "\xED\xBF\xBF",
    // above U+10FFFF
    "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80",
    "\xFF",
    // cut off by the end of the text
    "\xE2\x82",
    "\xF0",
    // a lead byte followed by a byte that continues nothing
    "\xE2\x28\xA1",
    "\xF0\x9F\x98z",
};

TEST(Utf8, DecodesValidCharactersAndReplacesInvalidBytes) {
  for (const auto& [text, expected] : kValid) {
    char32_t code_point = 0;
    EXPECT_EQ(utf8_decode(text + "z", code_point), text.size())
        << std::hex << static_cast<uint32_t>(expected);
    EXPECT_EQ(code_point, expected);
  }
  for (const std::string& text : kInvalid) {
    char32_t code_point = 0;
    EXPECT_EQ(utf8_decode(text, code_point), 1u) << testing::PrintToString(text);
    EXPECT_EQ(code_point, kReplacementCharacter) << testing::PrintToString(text);
  }
}

TEST(Utf8, EncodesEachCharacterAsItIsDecoded) {
  for (const auto& [text, code_point] : kValid) {
    std::string encoded;
    append_utf8(encoded, code_point);
    EXPECT_EQ(encoded, text) << std::hex << static_cast<uint32_t>(code_point);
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
