// The JSON reading layer: syntax messages and their positions, strings,
// numbers, skipping and the naming of found values. Most cases go through
// keystore_from_json, the layer's one user, because the full message with
// its position is what callers see.
#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "expect_failure.h"
#include "fixtures/native/keystore_documents.h"
#include "keystore/keystore.h"
#include "reader_cases.h"

namespace tolvane {
namespace {

TEST(JsonSyntax, PunctuationMessagesArePlacedAfterTheOffendingByte) {
  // Columns count the bytes read on the line, the offending one included: in {"version" 3 the
  // brace, the nine-byte key and the space fill columns 1 to 11, so the 3 is reported at 12. Input
  // that ends early reports the length of its last line. A \n starts a new line, a \r does not.
  // The trailing cases rely on kSmallDocument being one line of 176 bytes.
  expect_read_failures({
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
      {kSmallDocument + " x", "trailing characters at line 1 column 178"},
      {kSmallDocument + ",", "trailing characters at line 1 column 177"},
      {kSmallDocument + kSmallDocument, "trailing characters at line 1 column 177"},
      {kSmallDocument + "\n\n x", "trailing characters at line 3 column 2"},
      {"{\n  \"version\" 3", "expected `:` at line 2 column 13"},
      {"{\r\n\"version\"\r\n3", "expected `:` at line 3 column 1"},
  });
}

TEST(JsonSyntax, WhitespaceIsTheFourBytesAnywhereBetweenTokens) {
  std::string spaced;
  // The padding goes after each punctuation byte without regard to strings, so kSmallDocument must
  // hold none of these bytes inside a string: a raw tab or newline there would be refused as a
  // control character.
  for (const char c : kSmallDocument) {
    spaced += c;
    if (c == '{' || c == '}' || c == ',' || c == ':' || c == '[' || c == ']') spaced += " \t\r\n";
  }
  const Result<Keystore> tight = keystore_from_json(kSmallDocument);
  const Result<Keystore> loose = keystore_from_json(" \n" + spaced + "\r\n\t ");
  ASSERT_TRUE(tight.ok()) << tight.error();
  ASSERT_TRUE(loose.ok()) << loose.error();
  EXPECT_EQ(loose.value(), tight.value());
}

TEST(JsonStrings, FailuresInTextFieldsAndKeys) {
  expect_read_failures({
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
  std::string document = kSmallDocument;
  const std::string escaped_id =
      R"("\"\\\/\b\f\n\r\t\u0000\u0041\u00e9\u20AC\ud83d\ude00\uD834\uDD1E é\u007f")";
  // The pattern includes both quotes, so it finds the value "i" and not the key "id"; 3 is its
  // length with them.
  document.replace(document.find(R"("i")"), 3, escaped_id);
  const Result<Keystore> read = keystore_from_json(document);
  ASSERT_TRUE(read.ok()) << read.error();
  static constexpr char kDecoded[] =
      "\"\\/\b\f\n\r\t\0A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF0\x9D\x84\x9E \xC3\xA9\x7F";
  // The length is passed because the text holds a null byte, at which a conversion from const
  // char* would stop; the 1 taken off is the array's own terminator.
  EXPECT_EQ(read.value().id, std::string(kDecoded, sizeof kDecoded - 1));
}

TEST(JsonStrings, AnEscapedKeyIsTheSameKey) {
  std::string document = kSmallDocument;
  document.replace(document.find(R"("id")"), 4, R"("\u0069d")");
  document.replace(document.find(R"("salt")"), 6, R"("s\u0061l\u0074")");
  const Result<Keystore> read = keystore_from_json(document);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().id, "i");
  EXPECT_EQ(read.value().crypto.kdfparams.salt, "s");
}

// read_key returns a view: into the input when the key has no escape, into the caller's scratch
// when it has one. Both must outlive the view, and a later read with the same scratch may
// overwrite an earlier decoded key.
TEST(JsonStrings, KeysWithoutEscapesAreViewedInPlace) {
  const std::string text = R"("plain" "\u0065scaped")";
  JsonReader in(text);
  std::string scratch;
  ASSERT_EQ(in.peek(), '"');
  Result<std::string_view> plain = in.read_key(scratch);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain.value(), "plain");
  EXPECT_EQ(plain.value().data(), text.data() + 1);
  // The space between the keys is already passed when peek answers: it gives the second key's
  // opening quote.
  ASSERT_EQ(in.peek(), '"');
  Result<std::string_view> escaped = in.read_key(scratch);
  ASSERT_TRUE(escaped.ok());
  EXPECT_EQ(escaped.value(), "escaped");
  EXPECT_EQ(escaped.value().data(), scratch.data());
  EXPECT_EQ(in.offset(), text.size());
}

TEST(JsonNumbers, FailuresInTheFieldsPlace) {
  // These numbers stand where a known field is read, so they are converted as well as checked. A
  // range error is placed at the number's last byte: the 1 sits at column 12 and 400 zeros bring
  // it to 412. A value that underflows is no range error; it reaches the type check as a floating
  // point number, which uint8_t refuses.
  expect_read_failures({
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
  // A missing version field marks the cases where skipping succeeded: the reader got past the
  // value to the closing brace, as with 1e400 at column 11. Other messages differ from those for
  // recognised fields: a lone minus at the end of input is an invalid number here but an early end
  // there, and a comma before a closing brace is a key error here but a trailing comma in the
  // document's own object.
  expect_read_failures({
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
  std::string document = kSmallDocument;
  document.insert(1, junk);
  // The + 1 steps over the brace, so the block becomes the object's first members. Each search
  // runs afresh on the changed document because earlier insertions move everything behind them.
  const size_t crypto = document.find(R"({"cipher")") + 1;
  document.insert(crypto, junk);
  document.insert(document.find(R"({"iv")") + 1, junk);
  document.insert(document.find(R"({"n")") + 1, junk);
  // Before the final brace the comma has to come first, so one is put in front and the block's own
  // last comma is cut; left there, it would be a trailing comma.
  document.insert(document.size() - 1, "," + junk.substr(0, junk.size() - 1));
  const Result<Keystore> read = keystore_from_json(document);
  ASSERT_TRUE(read.ok()) << read.error();
  // Equality with the untouched document shows that no skipped value reached a field from any of
  // the five places.
  EXPECT_EQ(read.value(), keystore_from_json(kSmallDocument).value());
}

TEST(JsonSkipping, NestingOfAMillionLevelsNeedsNoRecursion) {
  // One stack frame per level would exhaust a usual thread stack at this depth, so open brackets
  // have to be tracked elsewhere.
  constexpr size_t kDepth = 1000000;
  std::string arrays = R"({"x":)" + std::string(kDepth, '[') + std::string(kDepth, ']') + "}";
  // This error is the sign of success: every bracket was matched and the outer closing brace was
  // reached. The column is 5 + 2 x 1000000 + 1 = 2000006.
  EXPECT_TRUE(failed_with(keystore_from_json(arrays), "missing field `version` at line 1 column " +
                                                          std::to_string(arrays.size())));

  std::string objects = R"({"x":)";
  // Each round opens an object and an array, so two million levels are open at once, with the
  // kinds alternating.
  for (size_t i = 0; i < kDepth; ++i) objects += R"({"a":[)";
  for (size_t i = 0; i < kDepth; ++i) objects += "]}";
  objects += "}";
  EXPECT_TRUE(failed_with(keystore_from_json(objects), "missing field `version` at line 1 column " +
                                                           std::to_string(objects.size())));

  // With nothing closed, the end of input is reported for the innermost list, at the full length
  // of 1000005 bytes.
  const std::string cut = R"({"x":)" + std::string(kDepth, '[');
  EXPECT_TRUE(failed_with(keystore_from_json(cut), "EOF while parsing a list at line 1 column " +
                                                       std::to_string(cut.size())));
}

// The name of the value found where a text field or a uint8_t was wanted.
TEST(JsonFoundValues, AreNamedByKind) {
  // A scalar is read to its end before it is named, so true puts the error at column 10, and a
  // malformed or out-of-range value gives its own error instead of a type error. A list or object
  // is named without being read: the column is the one before its opening bracket. Numbers are
  // shown by value, so 2.50 appears as 2.5.
  expect_read_failures({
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
    // The string is read through its closing quote, and only the brace follows, hence the size
    // less one.
    const std::string message = "invalid type: string " + shown +
                                ", expected uint8_t at line 1 column " +
                                std::to_string(text.size() - 1);
    EXPECT_TRUE(failed_with(keystore_from_json(text), message)) << inner;
  }
}

}  // namespace
}  // namespace tolvane
