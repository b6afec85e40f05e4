/*
 * Checks the conversion between bytes and hex text in both directions, and the wording of its
 * failures. The encoder is compared with snprintf's output over the whole byte range, and its text
 * then feeds the decoder, so a broken encoder can fail the round trip too. Bad input is matched on
 * the exact message, in which the byte at fault appears in quoted form; the last table checks that
 * quoting directly.
 */
#include "crypto/hex.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "expect_failure.h"

namespace tolvane {
namespace {

TEST(HexWrite, EveryByteValueAsTwoLowercaseDigits) {
  std::vector<uint8_t> all(256);
  std::string expected;
  for (int b = 0; b < 256; ++b) {
    all[b] = static_cast<uint8_t>(b);
    // Two digits and the terminating null that snprintf writes.
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", b);
    expected += pair;
  }
  EXPECT_EQ(hex_string(all), expected);
  EXPECT_EQ(hex_string({}), "");
}

TEST(HexDecode, EveryByteValueRoundTripsInEitherCase) {
  std::vector<uint8_t> all(256);
  for (int b = 0; b < 256; ++b) all[b] = static_cast<uint8_t>(b);
  std::string lower = hex_string(all);
  std::string upper = lower;
  // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
  // Decimal digits pass through unchanged.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  for (const std::string& text : {lower, upper}) {
    Result<std::vector<uint8_t>> decoded = hex_decode(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_EQ(decoded.value(), all);
  }
  Result<std::vector<uint8_t>> mixed = hex_decode("aBcD0f");
  ASSERT_TRUE(mixed.ok());
  EXPECT_EQ(mixed.value(), (std::vector<uint8_t>{0xab, 0xcd, 0x0f}));
}

TEST(HexDecode, EmptyTextGivesNoBytes) {
  Result<std::vector<uint8_t>> decoded = hex_decode("");
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE(decoded.value().empty());
}

TEST(HexDecode, ErrorTexts) {
  struct Case {
    std::string text;
    std::string error;
  };
  // A bad byte is shown as the character with its code, in UTF-8: 0xc3 becomes U+00C3, written c3
  // 83. Some literals are split because a hex escape would otherwise take the following 0 as
  // another digit.
  const Case cases[] = {
      // The odd count is reported before any digit is examined.
      {"abc", "Odd number of digits"},
      {"g", "Odd number of digits"},
      {"zzz", "Odd number of digits"},
      {"zz", "Invalid character 'z' at position 0"},
      {"0x12", "Invalid character 'x' at position 1"},
      // Only the first bad byte counts; positions are byte offsets.
      {"00aG1x", "Invalid character 'G' at position 3"},
      {"abcd 0", "Invalid character ' ' at position 4"},
      {"0\xc3\xa9"
       "0",
       "Invalid character '\xc3\x83' at position 1"},  // é -> 'Ã'
      {"\xef\xbb\xbf"
       "0",
       "Invalid character '\xc3\xaf' at position 0"},  // BOM -> 'ï'
      // Bytes just outside each digit range.
      {"/0", "Invalid character '/' at position 0"},
      {"0:", "Invalid character ':' at position 1"},
      {"@0", "Invalid character '@' at position 0"},
      {"G0", "Invalid character 'G' at position 0"},
      {"`0", "Invalid character '`' at position 0"},
      {"0g", "Invalid character 'g' at position 1"},
      {std::string("0\0", 2), "Invalid character '\\0' at position 1"},
  };
  for (const Case& c : cases) EXPECT_TRUE(failed_with(hex_decode(c.text), c.error)) << c.text;
}

TEST(HexDecodeInto, FailureLeavesTheBufferZero) {
  // The 0x55 fill makes an untouched buffer fail the check, and the two good ff pairs before the
  // bad one would expose a partial decode left behind.
  uint8_t out[3] = {0x55, 0x55, 0x55};
  EXPECT_TRUE(failed_with(hex_decode_into("ffffzz", out), "Invalid character 'z' at position 4"));
  EXPECT_EQ(out[0] | out[1] | out[2], 0);
}

TEST(QuoteByte, Table) {
  struct Case {
    // An int, so that a failing case prints its number and not a raw character.
    int byte;
    const char* quoted;
  };
  const Case cases[] = {
      {0x00, "'\\0'"},      {0x09, "'\\t'"},      {0x0a, "'\\n'"},      {0x0d, "'\\r'"},
      {0x27, "'\\''"},      {0x5c, "'\\\\'"},     {0x01, "'\\u{1}'"},   {0x0b, "'\\u{b}'"},
      {0x0c, "'\\u{c}'"},   {0x1b, "'\\u{1b}'"},  {0x1f, "'\\u{1f}'"},  {0x7f, "'\\u{7f}'"},
      {0x20, "' '"},        {0x22, "'\"'"},       {0x67, "'g'"},        {0x7e, "'~'"},
      {0x80, "'\xc2\x80'"}, {0xa0, "'\xc2\xa0'"}, {0xc3, "'\xc3\x83'"}, {0xef, "'\xc3\xaf'"},
      {0xff, "'\xc3\xbf'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_byte(static_cast<uint8_t>(c.byte)), c.quoted) << c.byte;
  }
}

}  // namespace
}  // namespace tolvane
