// Writing a compact JSON text, for the keystore writers: objects of members
// whose values are texts, unsigned integers or objects, laid out in the order
// they are written, with no whitespace anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

// Appends `text` to `out` as a JSON string: in double quotes, '"' and '\'
// escaped by a backslash, U+0008, U+0009, U+000A, U+000C, U+000D as
// \b \t \n \f \r and the other bytes below 0x20 as \u00xx (lowercase hex);
// every other byte, the solidus, U+007F and non-ASCII included, is copied as
// it stands (so valid UTF-8 in gives valid UTF-8 out).
void append_json_string(std::string& out, std::string_view text);

// Writes members into a caller's string, placing the commas: open an object,
// write its members (a member that opens an object is closed before the next
// member of the one around it), close it. Keys are written as
// append_json_string writes values. The writer checks nothing: the caller
// closes what it opened. Allocates only as the string grows.
class JsonWriter {
 public:
  explicit JsonWriter(std::string& out) : out_(out) {}

  // Opens the document's own object.
  void open_object();
  // Opens an object as the value of the member `key`.
  void open_object(std::string_view key);
  void close_object();

  void text(std::string_view key, std::string_view value);
  void integer(std::string_view key, uint64_t value);

 private:
  // Writes the comma before any member but the first, then `"key":`.
  void key(std::string_view key);

  std::string& out_;
  bool first_member_ = true;
};

}  // namespace tolvane
