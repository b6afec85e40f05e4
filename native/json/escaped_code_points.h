// Which code points a found string shows as a \u{...} escape in reader
// messages: those that are not printable and the combining marks.
#pragma once

#include <cstdint>

namespace tolvane {

// Returns whether `code_point` is shown escaped: it is in one of the Unicode
// general categories Cc (controls), Cf (format characters), Zs other than
// U+0020, Zl, Zp (separators), Co (private use), Cs (surrogates) or Mn, Mc,
// Me (combining marks). Unassigned code points (Cn) are shown unescaped.
bool shown_escaped(uint32_t code_point);

}  // namespace tolvane
