// The keystore records: the exact text the writer makes, write-then-read
// round trips, and the reader's record messages with their positions.
#include "keystore/keystore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "expect_failure.h"
#include "fixtures/native/keystore_documents.h"
#include "reader_cases.h"

namespace tolvane {
namespace {

// kSmallRecord in the array form (49 bytes).
const std::string kArray = R"([3,"i","a",["c","x",["v","t"],"k",[1,2,3,4,"s"]]])";

TEST(KeystoreWriter, WritesTheSealedShapeExactly) {
  // The whole text is compared, so the order of members, the absence of spaces and the plain
  // number format are all fixed by this one string. A change to the writer that still gives valid
  // JSON fails here.
  const std::string text = keystore_to_json(sealed_shape());
  EXPECT_EQ(text,
            R"({"version":3,"id":"3f2a9c4e-1b7d-4e8a-9c3f-5d6e7f8a9b0c",)"
            R"("address":"0x00112233445566778899aabbccddeeff00112233",)"
            R"("crypto":{"cipher":"aes-256-gcm","ciphertext":")" +
                std::string(64, 'a') + R"(","cipherparams":{"iv":")" + std::string(24, 'b') +
                R"(","tag":")" + std::string(32, 'c') +
                R"("},"kdf":"scrypt","kdfparams":{"n":262144,"r":8,"p":1,"dklen":32,"salt":")" +
                std::string(64, 'd') + R"("}}})");
  // The four filler values take 64 + 24 + 32 + 64 = 184 bytes; names, punctuation and the other
  // values take the remaining 269.
  EXPECT_EQ(text.size(), 453u);
}

TEST(KeystoreWriter, EscapesOnlyQuotesBackslashesAndControls) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", R"("plain")"},
      {"", R"("")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x0b\x1f", 4), R"("\u0000\u0001\u000b\u001f")"},
      {"/ \x7f \xC3\xA9 \xF0\x9F\x98\x80", "\"/ \x7f \xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [value, written] : cases) {
    Keystore record = kSmallRecord;
    record.id = value;
    const std::string text = keystore_to_json(record);
    // The writer puts the address right after the id, so cutting at the first address key leaves
    // the opening, the version and the escaped id. A quote inside the id is written with a
    // backslash, so it cannot form that key early.
    EXPECT_EQ(text.substr(0, text.find(",\"address\"")), R"({"version":3,"id":)" + written);
  }
}

TEST(KeystoreWriter, NumbersArePlainDecimal) {
  Keystore record = kSmallRecord;
  record.version = 0;
  // The values are n, r, p, dklen and salt in that order. They cover zero, the largest uint32_t, a
  // number ending in zero and the largest size_t; the text expected below for the last one holds
  // where size_t has 64 bits.
  record.crypto.kdfparams = {0, 4294967295u, 10, std::numeric_limits<size_t>::max(), ""};
  const std::string text = keystore_to_json(record);
  EXPECT_EQ(text.substr(0, 13), R"({"version":0,)");
  EXPECT_NE(text.find(R"({"n":0,"r":4294967295,"p":10,"dklen":18446744073709551615,"salt":""})"),
            std::string::npos);
}

TEST(KeystoreRoundTrip, ReadingWhatWasWrittenGivesTheSameRecord) {
  // Holds each byte value once, from 0x00 to 0xFF. The bytes from 0x80 up do not form valid UTF-8
  // in this order, so the round trip works only if neither side validates or replaces them.
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte += static_cast<char>(c);  // not UTF-8, still kept
  Keystore awkward{255,
                   every_byte,
                   "\"quoted\" \\back\\ /slash/",
                   {"", "\t\n\r", {std::string(3, '\0'), "\xE2\x80\xA8"}, "\x7f", {}}};
  // The salt is a backslash followed by u0041, six plain characters. The writer must double the
  // backslash; otherwise the reader would take the text for an escape and give back the letter A.
  awkward.crypto.kdfparams = {4294967295u, 0, 4294967295u, std::numeric_limits<size_t>::max(),
                              "\\u0041"};
  for (const Keystore& record : {sealed_shape(), kSmallRecord, awkward, Keystore{}}) {
    // Only equality of the records is checked, not the text between them, so a mistake made alike
    // by writer and reader could pass here. The exact-text tests above cover that side.
    const Result<Keystore> read = keystore_from_json(keystore_to_json(record));
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read.value(), record);
  }
}

TEST(KeystoreReader, ArrayAndMixedFormsReadTheSameRecord) {
  // An array gives the fields by position, in the order the writer uses, while an object gives
  // them by name in any order. Each nested record chooses its form by itself: the third text has
  // an array for crypto with objects inside it that list their members backwards. The last text
  // puts spaces, tabs, returns and newlines between tokens and after the end.
  const std::vector<std::string> forms = {
      kSmallDocument,
      kArray,
      R"({"version":3,"id":"i","address":"a","crypto":["c","x",{"tag":"t","iv":"v"},"k",)"
      R"({"salt":"s","dklen":4,"p":3,"r":2,"n":1}]})",
      R"([3,"i","a",{"kdfparams":[1,2,3,4,"s"],"kdf":"k","cipherparams":["v","t"],)"
      R"("ciphertext":"x","cipher":"c"}])",
      "[ 3 ,\n\"i\"\t, \"a\" ,[\"c\" , \"x\",[\"v\",\"t\" ] ,\"k\",[1, 2,3,4,\"s\"]\r\n]\n]\n",
  };
  for (const std::string& text : forms) {
    const Result<Keystore> read = keystore_from_json(text);
    ASSERT_TRUE(read.ok()) << text << "\n" << read.error();
    EXPECT_EQ(read.value(), kSmallRecord) << text;
  }
}

// The reader checks structure, types and integer ranges only. An unknown cipher, a salt that is
// not hex and a version of 7 are all read as given, so a successful read tells a caller nothing
// about whether the record can be opened.
TEST(KeystoreReader, JudgesFormNotMeaning) {
  const std::string text =
      R"({"version":7,"id":"","address":"not an address","crypto":{"cipher":"aes-128-ctr",)"
      R"("ciphertext":"zz","cipherparams":{"iv":"","tag":"?"},"kdf":"pbkdf2",)"
      R"("kdfparams":{"n":0,"r":0,"p":0,"dklen":0,"salt":"not hex"}}})";
  const Result<Keystore> read = keystore_from_json(text);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().version, 7);
  EXPECT_EQ(read.value().crypto.cipher, "aes-128-ctr");
  EXPECT_EQ(read.value().crypto.kdfparams.salt, "not hex");
}

TEST(KeystoreReader, MissingAndDuplicateFields) {
  // Columns count from 1. A missing field is known only when the record closes, so its column is
  // that of the closing brace: 13 for the 13 bytes of the second text. Names are compared after
  // escapes are decoded and with their case, so an escaped id repeats a plain one while a
  // capitalised Version is merely unknown. Unknown keys may repeat, as x does in the last case.
  expect_read_failures({
      {"{}", "missing field `version` at line 1 column 2"},
      {R"({"version":3})", "missing field `id` at line 1 column 13"},
      {R"({"version":3 })", "missing field `id` at line 1 column 14"},
      // The first missing field in field order, wherever the others stand.
      {R"({"address":"a","id":"i"})", "missing field `version` at line 1 column 24"},
      {R"({"Version":3,"id":"i"})", "missing field `version` at line 1 column 22"},
      // A nested record's message keeps the position it got there.
      {R"({"crypto":{"kdf":"k"}  ,"version":3})", "missing field `cipher` at line 1 column 21"},
      {R"({"crypto":{})", "missing field `cipher` at line 1 column 12"},
      // A repeated key fails at once, after the key and its whitespace, or
      // after the record's '}' when that comes next.
      {R"({"id":"a","id":"a"})", "duplicate field `id` at line 1 column 14"},
      {R"({"id":"a","id"  :"b"})", "duplicate field `id` at line 1 column 16"},
      {R"({"id":"a","id" })", "duplicate field `id` at line 1 column 16"},
      {R"({"id":"a","id"x)", "duplicate field `id` at line 1 column 14"},
      {R"({"\u0069d":"a","id":"b"})", "duplicate field `id` at line 1 column 19"},
      {R"({"id":"a","\u0069d":1})", "duplicate field `id` at line 1 column 19"},
      {R"({"crypto":{"kdf":"a","kdf":"b"}})", "duplicate field `kdf` at line 1 column 26"},
      {R"({"x":1,"x":2,"version":3})", "missing field `id` at line 1 column 25"},
  });
}

TEST(KeystoreReader, ValuesOfTheWrongType) {
  // A scalar is read whole before it is refused, so the column is that of its last byte: true ends
  // at column 15. An array or object is refused before its bracket is consumed, so the column is
  // that of the byte before it, 11 for the colon after version. Numbers are reported by value and
  // not as typed, which is why -1.5e3 appears as -1500.0.
  expect_read_failures({
      {"null", "invalid type: null, expected struct Keystore at line 1 column 4"},
      {"42", "invalid type: integer `42`, expected struct Keystore at line 1 column 2"},
      {"true", "invalid type: boolean `true`, expected struct Keystore at line 1 column 4"},
      {R"("x")", "invalid type: string \"x\", expected struct Keystore at line 1 column 3"},
      {"-1.5e3",
       "invalid type: floating point `-1500.0`, expected struct Keystore at line 1 "
       "column 6"},
      {R"({"version":true})", "invalid type: boolean `true`, expected uint8_t at line 1 column 15"},
      {R"({"version":"3"})", "invalid type: string \"3\", expected uint8_t at line 1 column 14"},
      {R"({"version":[3]})", "invalid type: sequence, expected uint8_t at line 1 column 11"},
      {R"({"version":{}})", "invalid type: map, expected uint8_t at line 1 column 11"},
      {R"({"id":{}})", "invalid type: map, expected a string at line 1 column 6"},
      {R"({"crypto":"x"})",
       "invalid type: string \"x\", expected struct Crypto at line 1 column 13"},
      {R"({"crypto":7})", "invalid type: integer `7`, expected struct Crypto at line 1 column 11"},
      {R"({"crypto":{"cipherparams":null}})",
       "invalid type: null, expected struct CipherParams at line 1 column 30"},
      {R"({"crypto":{"kdfparams":1.5}})",
       "invalid type: floating point `1.5`, expected struct KdfParams at line 1 column 26"},
      {R"({"crypto":{"kdfparams":{"n":"x"}}})",
       "invalid type: string \"x\", expected uint32_t at line 1 column 31"},
      {R"({"crypto":{"kdfparams":{"dklen":false}}})",
       "invalid type: boolean `false`, expected size_t at line 1 column 37"},
      {R"({"crypto":{"kdfparams":{"salt":12}}})",
       "invalid type: integer `12`, expected a string at line 1 column 33"},
  });
}

// Each integer field against its type's range. `message` is empty for a
// value that is accepted and read back as `accepted`.
TEST(KeystoreReader, IntegerFieldsHoldTheirTypesRange) {
  struct IntegerCase {
    std::string field;  // as written in kSmallDocument, e.g. "\"n\":1"
    std::string value;
    std::string message;
    uint64_t accepted;
  };
  // An integer that fits 64 bits but not the field is an invalid value. Text that has a fraction
  // or exponent, is minus zero, or falls outside both 64-bit ranges is read as floating point and
  // is an invalid type instead. So 18446744073709551615 is accepted for dklen, and one more
  // changes the kind of error, as does going one below -9223372036854775808.
  const std::vector<IntegerCase> cases = {
      {R"("version":3)", "255", "", 255},
      {R"("version":3)", "0", "", 0},
      {R"("version":3)", "256", "invalid value: integer `256`, expected uint8_t", 0},
      {R"("version":3)", "-1", "invalid value: integer `-1`, expected uint8_t", 0},
      {R"("version":3)", "3.0", "invalid type: floating point `3.0`, expected uint8_t", 0},
      {R"("version":3)", "-0", "invalid type: floating point `-0.0`, expected uint8_t", 0},
      {R"("version":3)", "3e0", "invalid type: floating point `3.0`, expected uint8_t", 0},
      {R"("n":1)", "4294967295", "", 4294967295u},
      {R"("n":1)", "4294967296", "invalid value: integer `4294967296`, expected uint32_t", 0},
      {R"("r":2)", "4294967296", "invalid value: integer `4294967296`, expected uint32_t", 0},
      {R"("p":3)", "-4294967296", "invalid value: integer `-4294967296`, expected uint32_t", 0},
      {R"("dklen":4)", "18446744073709551615", "", 18446744073709551615u},
      {R"("dklen":4)", "18446744073709551616",
       "invalid type: floating point `1.8446744073709552e+19`, expected size_t", 0},
      {R"("dklen":4)", "-1", "invalid value: integer `-1`, expected size_t", 0},
      {R"("dklen":4)", "-9223372036854775808",
       "invalid value: integer `-9223372036854775808`, expected size_t", 0},
      {R"("dklen":4)", "-9223372036854775809",
       "invalid type: floating point `-9.223372036854776e+18`, expected size_t", 0},
  };
  for (const IntegerCase& c : cases) {
    std::string text = kSmallDocument;
    const size_t at = text.find(c.field);
    ASSERT_NE(at, std::string::npos);
    // Replaces only the digits after the colon. For the version field the colon is at 9, so the
    // value starts 10 bytes into a field of 11 and one byte is removed.
    const size_t value_at = at + c.field.find(':') + 1;
    text.replace(value_at, c.field.size() - (value_at - at), c.value);
    const Result<Keystore> read = keystore_from_json(text);
    if (c.message.empty()) {
      ASSERT_TRUE(read.ok()) << text << "\n" << read.error();
      const KdfParams& kdf = read.value().crypto.kdfparams;
      // The second character of the field text is the first letter of its name. Anything but v or
      // n reads dklen, so an accepted case for r or p would need a branch of its own.
      const uint64_t got = c.field[1] == 'v'   ? read.value().version
                           : c.field[1] == 'n' ? kdf.n
                                               : kdf.dklen;
      EXPECT_EQ(got, c.accepted) << text;
    } else {
      // The zero-based start plus the value's length is the 1-based column of the value's last
      // byte. A value of 256 starting at offset 11 ends at column 14. This holds only while the
      // document is a single line.
      EXPECT_TRUE(failed_with(
          read, c.message + " at line 1 column " + std::to_string(value_at + c.value.size())))
          << text;
    }
  }
}

TEST(KeystoreReader, ArrayFormLengthAndClosing) {
  // These 48 bytes leave just the outermost list open, so text appended to them starts at column
  // 49.
  const std::string open = kArray.substr(0, kArray.size() - 1);  // without the last ']'
  // A list that ends early reports how many elements it had, at its closing bracket, and the
  // innermost short list is the one reported. After the last field a comma is looked past: a
  // bracket behind it is a trailing comma at column 50, anything else is trailing characters.
  expect_read_failures({
      {"[]", "invalid length 0, expected struct Keystore with 4 elements at line 1 column 2"},
      {"[3]", "invalid length 1, expected struct Keystore with 4 elements at line 1 column 3"},
      {R"([ 3 , "i" ])",
       "invalid length 2, expected struct Keystore with 4 elements at line 1 column 11"},
      {R"([3,"i","a",[]])",
       "invalid length 0, expected struct Crypto with 5 elements at line 1 column 13"},
      {R"([3,"i","a",["c","x",["v"]])",
       "invalid length 1, expected struct CipherParams with 2 elements at line 1 column 25"},
      {R"([3,"i","a",["c","x",["v","t"],"k",[1,2,3,4]]])",
       "invalid length 4, expected struct KdfParams with 5 elements at line 1 column 43"},
      // After the last field only the closing bracket may follow.
      {R"([3,"i","a",["c","x",["v","t","u"])", "trailing characters at line 1 column 30"},
      {open + ",]", "trailing comma at line 1 column 50"},
      {open + ",4]", "trailing characters at line 1 column 50"},
      {open + ",", "trailing characters at line 1 column 49"},
      {open + " 4", "trailing characters at line 1 column 50"},
      {open, "EOF while parsing a list at line 1 column 48"},
      {kArray + "]", "trailing characters at line 1 column 50"},
  });
}

TEST(KeystoreReader, TheFirstFailureInTextOrderWins) {
  // The reader works in one pass and stops at its first error. The unknown x still has its value
  // parsed, so the bad list inside it fails before the closing brace where missing fields would be
  // noticed. The top-level kdf is unknown there and may hold a number.
  expect_read_failures({
      // A syntax failure after a field that would be missing.
      {R"({"x":[}})", "expected value at line 1 column 7"},
      // A bad value before a duplicate.
      {R"({"version":256,"version":1})",
       "invalid value: integer `256`, expected uint8_t at line 1 column 14"},
      // A duplicate before its value's own syntax is examined.
      {R"({"kdf":1,"version":3,"version":})", "duplicate field `version` at line 1 column 30"},
      {R"({"crypto":{"kdf":"a","kdf":[}})", "duplicate field `kdf` at line 1 column 26"},
  });
}

}  // namespace
}  // namespace tolvane
