// How a reader message shows a found string: in double quotes, with the
// characters that would be invisible or ambiguous written as escapes.
#pragma once

#include <string>
#include <string_view>

namespace tolvane {

// Appends `text` (UTF-8) to `out` in double quotes. A double quote and a
// backslash get a backslash before them; tab, carriage return, line feed and
// U+0000 become \t, \r, \n and \0; every other code point that
// shown_escaped() holds (controls, format characters, separators other than
// the blank, private use, combining marks) becomes \u{...} with its code
// point in lowercase hexadecimal without leading zeros (U+007F is \u{7f});
// all other characters are copied. A byte that starts no valid UTF-8
// sequence is shown as U+FFFD, so the result is always valid UTF-8.
void append_quoted_text(std::string& out, std::string_view text);

}  // namespace tolvane
