#include "json/decimal_double.h"

#include <cstdint>
#include <cstring>
#include <string>

#if defined(__APPLE__)
#include <xlocale.h>
#endif
#include <locale.h>
#include <stdlib.h>

#include "base/digits.h"

namespace tolvane {
namespace {

// The one platform call: strtod under a "C" locale made once (thread-safe
// initialisation of a function-local static; the locale lives as long as the
// process), so a host that switched LC_NUMERIC to a decimal comma changes
// nothing. `text` is NUL-terminated.
double strtod_c_locale(const char* text) {
#if defined(_WIN32)
  // The Universal C Runtime's own names for the same calls.
  static const _locale_t c_locale = _create_locale(LC_ALL, "C");
  if (c_locale == nullptr) abort();  // out of memory
  return _strtod_l(text, nullptr, c_locale);
#else
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (c_locale == static_cast<locale_t>(0)) abort();  // out of memory
  return strtod_l(text, nullptr, c_locale);
#endif
}

double slow_path(std::string_view text) {
  char small[64];
  if (text.size() < sizeof small) {
    std::memcpy(small, text.data(), text.size());
    small[text.size()] = '\0';
    return strtod_c_locale(small);
  }
  const std::string copy(text);
  return strtod_c_locale(copy.c_str());
}

constexpr double kExactPowersOfTen[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

double decimal_to_double(std::string_view text) {
  size_t i = 0;
  const bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;

  // Significant digits (leading zeros dropped) of the integer and fraction
  // parts into one integer; `scale` is the power of ten it is multiplied by.
  uint64_t significand = 0;
  int significant_digits = 0;
  int scale = 0;
  for (; i < text.size() && is_decimal_digit(text[i]); ++i) {
    if (significand == 0 && text[i] == '0') continue;
    significand = significand * 10 + static_cast<unsigned>(text[i] - '0');
    ++significant_digits;
    if (significant_digits > 19) return slow_path(text);
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && is_decimal_digit(text[i]); ++i) {
      --scale;
      if (significand == 0 && text[i] == '0') continue;
      significand = significand * 10 + static_cast<unsigned>(text[i] - '0');
      ++significant_digits;
      if (significant_digits > 19) return slow_path(text);
    }
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    const bool negative_exponent = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    int exponent = 0;
    for (; i < text.size(); ++i) {
      // Past five digits the slow path decides (overflow, underflow, or a
      // zero significand whose exponent does not matter).
      if (exponent > 99999) return slow_path(text);
      exponent = exponent * 10 + (text[i] - '0');
    }
    scale += negative_exponent ? -exponent : exponent;
  }

  if (significand == 0) return negative ? -0.0 : 0.0;
  if (significand > (uint64_t{1} << 53) || scale < -22 || scale > 22) return slow_path(text);
  // Both operands are exact doubles, so the one operation rounds once.
  const double base = static_cast<double>(significand);
  const double magnitude =
      scale >= 0 ? base * kExactPowersOfTen[scale] : base / kExactPowersOfTen[-scale];
  return negative ? -magnitude : magnitude;
}

}  // namespace tolvane
