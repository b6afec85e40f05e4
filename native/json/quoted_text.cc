#include "json/quoted_text.h"

#include "base/utf8.h"
#include "json/escaped_code_points.h"

namespace tolvane {

void append_quoted_text(std::string& out, std::string_view text) {
  out += '"';
  while (!text.empty()) {
    char32_t code_point;
    const size_t length = utf8_decode(text, code_point);
    switch (code_point) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (shown_escaped(code_point)) {
          append_code_point_escape(out, code_point);
        } else if (length == 1 && code_point >= 0x80) {
          out += "\xEF\xBF\xBD";  // U+FFFD in place of an invalid byte
        } else {
          out.append(text.data(), length);
        }
    }
    text.remove_prefix(length);
  }
  out += '"';
}

}  // namespace tolvane
