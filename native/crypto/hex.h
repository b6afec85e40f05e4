// Hexadecimal text: writing (lowercase) and reading (either case).
//
// Both directions handle private keys, so the per-byte work on well-formed
// input is branch-free arithmetic: no branch and no table index depends on a
// digit or a byte value. Only a text already known to be malformed is scanned
// again, with ordinary branches, to locate and describe its first bad byte.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace tolvane {

// Writes the 2 * bytes.size() lowercase hex digits of `bytes` to `out`, high
// nibble first, no separators and no terminator.
// bytes: the bytes to write (may be secret).
// out:   room for exactly 2 * bytes.size() characters.
void hex_write(std::span<const uint8_t> bytes, char* out);

// Returns the lowercase hex text of `bytes` (2 * bytes.size() characters).
// Use only for non-secret bytes: the string is ordinary heap memory.
std::string hex_string(std::span<const uint8_t> bytes);

// Returns `byte`, read as the code point U+0000..U+00FF, as a quoted character
// for error messages: '\0', '\t', '\n', '\r', '\'', '\\'; the other bytes 01 to
// 1F and 7F as '\u{h}' (lowercase, no leading zeros: '\u{b}', '\u{1b}');
// every other byte as its character in UTF-8 ('g', '"', byte C3 as 'Ã').
std::string quote_byte(uint8_t byte);

// Decodes hex `text` (digits 0-9, a-f, A-F; no prefix) into `out`.
// Returns success, or the failure
//   "Odd number of digits" when text has an odd byte count (checked before
//                          any digit is looked at), else
//   "Invalid character " + quote_byte(b) + " at position " + offset
//                          for the first byte b that is no digit, offset
//                          counting bytes from 0.
// text: the digits, taken as bytes.
// out:  exactly text.size() / 2 bytes (a mismatch ends the process). On
//       success it holds the decoded bytes; on failure it is all zero.
Status hex_decode_into(std::string_view text, std::span<uint8_t> out);

// Returns the decoded bytes of hex `text` or the failure of hex_decode_into.
// Use only for non-secret fields: the vector is ordinary heap memory.
Result<std::vector<uint8_t>> hex_decode(std::string_view text);

}  // namespace tolvane
