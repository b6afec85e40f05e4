// The JSON reading layer: syntax messages and their positions, strings,
// numbers, skipping, the naming of found values and the text of doubles.
// Most cases go through keystore_from_json, the layer's one user, because
// the full message with its position is what callers see.
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "json/decimal_double.h"
#include "json/double_text.h"
#include "reader_cases.h"
#include "keystore/keystore.h"

namespace tolvane {
namespace {

const std::string& kDocument = kSmallDocument;

TEST(JsonSyntax, PunctuationMessagesArePlacedAfterTheOffendingByte) {
  expect_outcomes({
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {"x", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},  // a byte-order mark
      {"\f{}", "expected value at line 1 column 1"},            // not whitespace
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{5", "key must be a string at line 1 column 2"},
      {"{,", "key must be a string at line 1 column 2"},
      {R"({"version")", "EOF while parsing an object at line 1 column 10"},
      {R"({"version" 3)", "expected `:` at line 1 column 12"},
      {R"({"version":)", "EOF while parsing a value at line 1 column 11"},
      {R"({"version":3)", "EOF while parsing an object at line 1 column 12"},
      {R"({"version":3 "id")", "expected `,` or `}` at line 1 column 14"},
      {R"({"version":3,)", "EOF while parsing a value at line 1 column 13"},
      {R"({"version":3,})", "trailing comma at line 1 column 14"},
      {R"({"version":3,5)", "key must be a string at line 1 column 14"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[3", "EOF while parsing a list at line 1 column 2"},
      {R"([3 "a")", "expected `,` or `]` at line 1 column 4"},
      {"[3,", "EOF while parsing a value at line 1 column 3"},
      {"[3,]", "trailing comma at line 1 column 4"},
      {"[,", "expected value at line 1 column 2"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"trUe", "expected ident at line 1 column 3"},
      {kDocument + " x", "trailing characters at line 1 column 178"},
      {kDocument + ",", "trailing characters at line 1 column 177"},
      {kDocument + kDocument, "trailing characters at line 1 column 177"},
      {kDocument + "\n\n x", "trailing characters at line 3 column 2"},
      {"{\n  \"version\" 3", "expected `:` at line 2 column 13"},
      {"{\r\n\"version\"\r\n3", "expected `:` at line 3 column 1"},
  });
}

TEST(JsonSyntax, WhitespaceIsTheFourBytesAnywhereBetweenTokens) {
  std::string spaced;
  for (const char c : kDocument) {
    spaced += c;
    if (c == '{' || c == '}' || c == ',' || c == ':' || c == '[' || c == ']') spaced += " \t\r\n";
  }
  const Result<Keystore> tight = keystore_from_json(kDocument);
  const Result<Keystore> loose = keystore_from_json(" \n" + spaced + "\r\n\t ");
  ASSERT_TRUE(tight.ok()) << tight.error();
  ASSERT_TRUE(loose.ok()) << loose.error();
  EXPECT_EQ(loose.value(), tight.value());
}

TEST(JsonStrings, FailuresInTextFieldsAndKeys) {
  expect_outcomes({
      {R"({"id":"abc)", "EOF while parsing a string at line 1 column 10"},
      {R"({"id":"a\)", "EOF while parsing a string at line 1 column 9"},
      {R"({"id":"a\x"})", "invalid escape at line 1 column 10"},
      {R"({"id":"\u12")", "EOF while parsing a string at line 1 column 12"},
      // A \u escape is judged on its four bytes: placed at the fourth.
      {R"({"id":"\u12x4"})", "invalid escape at line 1 column 13"},
      {R"({"id":"\u12"})", "invalid escape at line 1 column 13"},
      {R"({"id":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 13"},
      {R"({"id":"\ud800\u0041"})", "lone leading surrogate in hex escape at line 1 column 19"},
      {R"({"id":"\ud800\ud800"})", "lone leading surrogate in hex escape at line 1 column 19"},
      {R"({"id":"\ud800x"})", "unexpected end of hex escape at line 1 column 14"},
      {R"({"id":"\ud800"})", "unexpected end of hex escape at line 1 column 14"},
      {R"({"id":"\ud800\n"})", "unexpected end of hex escape at line 1 column 15"},
      {R"({"id":"\ud800)", "EOF while parsing a string at line 1 column 13"},
      {R"({"id":"\ud800\)", "EOF while parsing a string at line 1 column 14"},
      {R"({"id":"\ud800\u12)", "EOF while parsing a string at line 1 column 17"},
      {"{\"id\":\"a\x01\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 9"},
      {"{\"id\":\"a\nb\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      // Keys are read with the same rules, recognised or not.
      {"{\"a\tb\":1}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
      {R"({"\x":1})", "invalid escape at line 1 column 4"},
      {R"({"\udc00":1})", "lone leading surrogate in hex escape at line 1 column 8"},
      {R"({"version)", "EOF while parsing a string at line 1 column 9"},
  });
}

TEST(JsonStrings, EscapesDecodeToTheirCharacters) {
  std::string document = kDocument;
  const std::string escaped_id =
      R"("\"\\\/\b\f\n\r\t\u0000\u0041\u00e9\u20AC\ud83d\ude00\uD834\uDD1E é\u007f")";
  document.replace(document.find(R"("i")"), 3, escaped_id);
  const Result<Keystore> read = keystore_from_json(document);
  ASSERT_TRUE(read.ok()) << read.error();
  static constexpr char kDecoded[] =
      "\"\\/\b\f\n\r\t\0A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9D\x84\x9E \xC3\xA9\x7F";
  EXPECT_EQ(read.value().id, std::string(kDecoded, sizeof kDecoded - 1));
}

TEST(JsonStrings, AnEscapedKeyIsTheSameKey) {
  std::string document = kDocument;
  document.replace(document.find(R"("id")"), 4, R"("\u0069d")");
  document.replace(document.find(R"("salt")"), 6, R"("s\u0061l\u0074")");
  const Result<Keystore> read = keystore_from_json(document);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().id, "i");
  EXPECT_EQ(read.value().crypto.kdfparams.salt, "s");
}

TEST(JsonStrings, KeysWithoutEscapesAreViewedInPlace) {
  const std::string text = R"("plain" "\u0065scaped")";
  JsonReader in(text);
  std::string scratch;
  ASSERT_EQ(in.peek(), '"');
  Result<std::string_view> plain = in.read_key(scratch);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value(), "plain");
  EXPECT_EQ(plain.value().data(), text.data() + 1);
  ASSERT_EQ(in.peek(), '"');
  Result<std::string_view> escaped = in.read_key(scratch);
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped.value(), "escaped");
  EXPECT_EQ(escaped.value().data(), scratch.data());
  EXPECT_EQ(in.offset(), text.size());
}

TEST(JsonNumbers, FailuresInTheFieldsPlace) {
  expect_outcomes({
      {R"({"version":-)", "EOF while parsing a value at line 1 column 12"},
      {R"({"version":-x)", "invalid number at line 1 column 13"},
      {R"({"version":01)", "invalid number at line 1 column 13"},
      {R"({"version":1.)", "EOF while parsing a value at line 1 column 13"},
      {R"({"version":1.})", "invalid number at line 1 column 14"},
      {R"({"version":1e)", "EOF while parsing a value at line 1 column 13"},
      {R"({"version":1E+)", "EOF while parsing a value at line 1 column 14"},
      {R"({"version":1e+})", "invalid number at line 1 column 15"},
      {R"({"version":1ex)", "invalid number at line 1 column 14"},
      {R"({"version":.5)", "expected value at line 1 column 12"},
      {R"({"version":+1)", "expected value at line 1 column 12"},
      {R"({"version":1e400})", "number out of range at line 1 column 16"},
      {R"({"version":-1e400})", "number out of range at line 1 column 17"},
      {"{\"version\":1" + std::string(400, '0') + "}", "number out of range at line 1 column 412"},
      // Too close to zero for a double: zero, keeping its sign.
      {R"({"version":1e-400})",
       "invalid type: floating point `0.0`, expected uint8_t at line 1 column 17"},
      {R"({"version":-1e-400})",
       "invalid type: floating point `-0.0`, expected uint8_t at line 1 column 18"},
      {R"({"version":0e99999999999999999999})",
       "invalid type: floating point `0.0`, expected uint8_t at line 1 column 33"},
  });
}

TEST(JsonSkipping, UnrecognisedValuesFollowTheSkippingRules) {
  expect_outcomes({
      // Numbers are checked for form only: a cut-off one is invalid, none is
      // out of range.
      {R"({"x":-)", "invalid number at line 1 column 6"},
      {R"({"x":-})", "invalid number at line 1 column 7"},
      {R"({"x":1.)", "invalid number at line 1 column 7"},
      {R"({"x":1.})", "invalid number at line 1 column 8"},
      {R"({"x":1e)", "invalid number at line 1 column 7"},
      {R"({"x":1e-)", "invalid number at line 1 column 8"},
      {R"({"x":01)", "invalid number at line 1 column 7"},
      {R"({"x":1e400})", "missing field `version` at line 1 column 11"},
      // Surrogates are not paired, but a \u escape still needs four hex digits.
      {R"({"x":"\udc00\ud800"})", "missing field `version` at line 1 column 20"},
      {R"({"x":"\u12"})", "invalid escape at line 1 column 12"},
      {R"({"x":"\q"})", "invalid escape at line 1 column 8"},
      {R"({"x":"ab)", "EOF while parsing a string at line 1 column 8"},
      {"{\"x\":[\"\n\"]}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      // A comma before a closing bracket is a missing value or key here.
      {R"({"x":[1,]})", "expected value at line 1 column 9"},
      {R"({"x":{"a":1,}})", "key must be a string at line 1 column 13"},
      {R"({"x":[1 2]})", "expected `,` or `]` at line 1 column 9"},
      {R"({"x":[1}})", "expected `,` or `]` at line 1 column 8"},
      {R"({"x":[}})", "expected value at line 1 column 7"},
      {R"({"x":{]})", "key must be a string at line 1 column 7"},
      {R"({"x":{1:2}})", "key must be a string at line 1 column 7"},
      {R"({"x":{"a" 1}})", "expected `:` at line 1 column 11"},
      {R"({"x":{"a":1 "b"}})", "expected `,` or `}` at line 1 column 13"},
      {R"({"x":[)", "EOF while parsing a list at line 1 column 6"},
      {R"({"x":[1)", "EOF while parsing a list at line 1 column 7"},
      {R"({"x":[1,)", "EOF while parsing a value at line 1 column 8"},
      {R"({"x":{)", "EOF while parsing an object at line 1 column 6"},
      {R"({"x":{"a")", "EOF while parsing an object at line 1 column 9"},
      {R"({"x":{"a":)", "EOF while parsing a value at line 1 column 10"},
      {R"({"x":{"a":1)", "EOF while parsing an object at line 1 column 11"},
      {R"({"x":{"a":1,)", "EOF while parsing an object at line 1 column 12"},
      {R"({"x":tru)", "EOF while parsing a value at line 1 column 8"},
      {R"({"x":nan})", "expected ident at line 1 column 7"},
      {R"({"x":NaN})", "expected value at line 1 column 6"},
      {R"({"x":'a'})", "expected value at line 1 column 6"},
      {R"({"x":})", "expected value at line 1 column 6"},
  });
}

TEST(JsonSkipping, AnyValueUnderAnUnrecognisedKeyIsSkipped) {
  const std::string junk =
      R"("Version":{"a":[1,-2.5e+3,true,false,null,"s\"\\\u00e9",{},[],[[{"b":{}}]]],"c":{}},)"
      R"("x":0,"x":-0.0e-0,"\u0078":"repeated keys are fine",)";
  std::string document = kDocument;
  document.insert(1, junk);
  const size_t crypto = document.find(R"({"cipher")") + 1;
  document.insert(crypto, junk);
  document.insert(document.find(R"({"iv")") + 1, junk);
  document.insert(document.find(R"({"n")") + 1, junk);
  document.insert(document.size() - 1, "," + junk.substr(0, junk.size() - 1));
  const Result<Keystore> read = keystore_from_json(document);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value(), keystore_from_json(kDocument).value());
}

TEST(JsonSkipping, NestingOfAMillionLevelsNeedsNoRecursion) {
  constexpr size_t kDepth = 1000000;
  std::string arrays = R"({"x":)" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  EXPECT_EQ(outcome(arrays),
            "missing field `version` at line 1 column " + std::to_string(arrays.size()));

  std::string objects = R"({"x":)";
  for (size_t i = 0; i < kDepth; ++i) objects += R"({"a":[)";
  for (size_t i = 0; i < kDepth; ++i) objects += "]}";
  objects += "}";
  EXPECT_EQ(outcome(objects),
            "missing field `version` at line 1 column " + std::to_string(objects.size()));

  const std::string cut = R"({"x":)" + std::string(kDepth, '[');
  EXPECT_EQ(outcome(cut),
            "EOF while parsing a list at line 1 column " + std::to_string(cut.size()));
}

// The name of the value found where a text field or a uint8_t was wanted.
TEST(JsonFoundValues, AreNamedByKind) {
  expect_outcomes({
      {R"({"id":true})", "invalid type: boolean `true`, expected a string at line 1 column 10"},
      {R"({"id":false})", "invalid type: boolean `false`, expected a string at line 1 column 11"},
      {R"({"id":null})", "invalid type: null, expected a string at line 1 column 10"},
      {R"({"id":0})", "invalid type: integer `0`, expected a string at line 1 column 7"},
      {R"({"id":-7})", "invalid type: integer `-7`, expected a string at line 1 column 8"},
      {R"({"id":2.50})",
       "invalid type: floating point `2.5`, expected a string at line 1 column 10"},
      {R"({"id":[1,2]})", "invalid type: sequence, expected a string at line 1 column 6"},
      {R"({"id": {"a":1}})", "invalid type: map, expected a string at line 1 column 7"},
      {R"({"id":tru})", "expected ident at line 1 column 10"},
      {R"({"id":-})", "invalid number at line 1 column 8"},
      {R"({"id":1e999})", "number out of range at line 1 column 11"},
      {R"({"version":"3"})", "invalid type: string \"3\", expected uint8_t at line 1 column 14"},
      {R"({"version":"3)", "EOF while parsing a string at line 1 column 13"},
  });
}

TEST(JsonFoundValues, StringsAreShownWithEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"(a\"b\\c)", R"("a\"b\\c")"},
      {R"(\t\r\n\u0000)", R"("\t\r\n\0")"},
      {R"(\u0001\u0008\f\u001f\u007f)", R"("\u{1}\u{8}\u{c}\u{1f}\u{7f}")"},
      {R"(e\u0301 \u00a0\u00ad\u200b\u2028\u2029\u3000)",
       R"("e\u{301} \u{a0}\u{ad}\u{200b}\u{2028}\u{2029}\u{3000}")"},
      {R"(\ue000\udb40\udc01\ufe0f)", R"("\u{e000}\u{e0001}\u{fe0f}")"},
      {"/ ' \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD",
       "\"/ ' \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD\""},
  };
  for (const auto& [inner, shown] : cases) {
    const std::string text = R"({"version":")" + inner + R"("})";
    EXPECT_EQ(outcome(text), "invalid type: string " + shown +
                                 ", expected uint8_t at line 1 column " +
                                 std::to_string(text.size() - 1))
        << inner;
  }
}

TEST(DoubleText, LayoutOfPlainAndExponentForms) {
  const std::vector<std::pair<double, std::string>> cases = {
      {3.0, "3.0"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e16, "1e+16"},
      {1.25e16, "1.25e+16"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {262144.0, "262144.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(double_text(value), text) << text;
}

// std::to_chars gives the shortest round-trip digits too; it serves here as
// an independent oracle (the library does not use it: see double_text.h).
TEST(DoubleText, ShortestDigitsAgreeWithToChars) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random() & 0x7FFFFFFFFFFFFFFF;
    if (i % 4 == 1) bits &= ~((uint64_t{1} << (random() % 52)) - 1);  // short significands
    if (i % 4 == 2) bits &= 0x7FF0000000000000;                       // powers of two
    if (i % 4 == 3) bits = random() % 0x20000000000000;               // subnormals, small
    const double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value) || value == 0) continue;

    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string reference(buffer, end);
    const size_t e = reference.find('e');
    std::string digits = reference.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    const int exponent = std::atoi(reference.c_str() + e + 1);

    const ShortestDecimal mine = shortest_decimal(value);
    ASSERT_EQ(std::string(mine.digits, mine.count), digits) << reference;
    ASSERT_EQ(mine.point - 1, exponent) << reference;
  }
}

TEST(DecimalToDouble, AgreesWithTheCLibraryOnBothPaths) {
  const std::vector<std::string> fixed = {"0",
                                          "-0",
                                          "1",
                                          "3.0",
                                          "0.1",
                                          "2.5e-3",
                                          "9007199254740993",
                                          "9007199254740992.0",
                                          "1e22",
                                          "1e23",
                                          "123456789012345678901234567890",
                                          "1.7976931348623157e308",
                                          "1.7976931348623159e308",
                                          "2.4703282292062328e-324",
                                          "2.4703282292062327e-324",
                                          "4.9e-324",
                                          "0.000000000000000000000000000001",
                                          "1E+2",
                                          "1e-0",
                                          "-123.456e-7"};
  for (const std::string& text : fixed) {
    EXPECT_EQ(std::bit_cast<uint64_t>(decimal_to_double(text)),
              std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  }
  std::mt19937_64 random(7);
  for (int i = 0; i < 20000; ++i) {
    const std::string digits = std::to_string(random() % 100000000000000000ULL);
    const size_t point = random() % digits.size() + 1;
    const std::string text = digits.substr(0, point) + "." +
                             (point < digits.size() ? digits.substr(point) : "0") + "e" +
                             std::to_string(static_cast<int>(random() % 60) - 30);
    ASSERT_EQ(std::bit_cast<uint64_t>(decimal_to_double(text)),
              std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  }
}

TEST(DecimalToDouble, IgnoresTheProcessLocale) {
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = false;
  for (const char* name : comma_locales) {
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const double slow = decimal_to_double("1.50000000000000000000000000001");  // > 19 digits
  const double fast = decimal_to_double("1.5");
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(slow, 1.5);
  EXPECT_EQ(fast, 1.5);
}

}  // namespace
}  // namespace tolvane
