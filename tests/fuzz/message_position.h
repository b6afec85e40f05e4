// A property of every reader's refusal: it ends with a position inside the
// text it refused.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Returns true when `message` ends " at line L column C" with L no more than
// the text's line count and C no more than its length.
inline bool position_within(const std::string& message, std::string_view text) {
  const size_t at = message.rfind(" at line ");
  if (at == std::string::npos) return false;
  unsigned long long line = 0, column = 0;
  char tail = 0;
  if (std::sscanf(message.c_str() + at, " at line %llu column %llu%c", &line, &column, &tail) !=
      2) {
    return false;
  }
  size_t lines = 1;
  for (char c : text) lines += c == '\n';
  return line >= 1 && line <= lines && column <= text.size();
}
