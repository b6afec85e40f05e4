// The private-key text of importWallet: exactly the White_Space characters
// trimmed, and the key decoded into one locked buffer, a rejected one wiped.
#include "operations/key_text.h"

#include <gtest/gtest.h>

#include <string>

#include "expect_failure.h"
#include "memory_log.h"

namespace tolvane {
namespace {

// Sixty-four hexadecimal digits, the text of 32 bytes that are each 0x11.
const std::string kDigits = "1111111111111111111111111111111111111111111111111111111111111111";

TEST(KeyText, TrimsExactlyTheWhiteSpaceCharacters) {
  const char32_t white[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  // Encodes a code point in one, two or three bytes and has no four-byte form, so a character
  // added to the lists below must lie under 0x10000. U+0085 becomes C2 85, and U+3000 becomes E3
  // 80 80.
  const auto utf8 = [](char32_t c) {
    std::string out;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
  };
  for (const char32_t c : white) {
    const std::string space = utf8(c);
    // Two leading copies show that trimming repeats, and the inner copy must survive because only
    // the ends are trimmed.
    EXPECT_EQ(trim_white_space(space + space + "ab" + space + "c" + space), "ab" + space + "c")
        << std::hex << static_cast<unsigned>(c);
  }
  // These four lack the White_Space property, so they must stay at both ends.
  for (const char32_t c : {char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x1F}, char32_t{0x180E}}) {
    const std::string kept = utf8(c);
    EXPECT_EQ(trim_white_space(kept + "ab" + kept), kept + "ab" + kept);
  }
  EXPECT_EQ(trim_white_space(" \u3000 "), "");
  EXPECT_EQ(trim_white_space(""), "");
}

TEST(KeyText, DecodesIntoOneLockedBufferAndWipesRejectedOnes) {
  // The log must exist before the first key buffer is made. The inner block must close before the
  // frees are counted, since the accepted key is released at that brace and is one of the two
  // buffers freed.
  MemoryLog log;
  {
    Result<SecretBytes> key = decode_private_key_text(" 0x" + kDigits + "\n");
    ASSERT_TRUE(key.ok());
    EXPECT_EQ(key.value().size(), 32u);
    EXPECT_EQ(key.value().data()[31], 0x11);
    EXPECT_EQ(log.locked.size(), 1u);
  }
  // Dropping two digits drops one byte: 62 digits decode to 31 bytes.
  EXPECT_TRUE(failed_with(decode_private_key_text(kDigits.substr(2)),
                          "invalid private key length: expected 32 bytes, got 31"));
  EXPECT_EQ(log.locked.size(), 1u);  // the rejected buffer was never locked
  EXPECT_EQ(log.freed.size(), 2u);
  EXPECT_TRUE(log.balanced_and_clean());
}

}  // namespace
}  // namespace tolvane
