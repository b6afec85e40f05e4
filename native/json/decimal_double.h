// Decimal number text to double, independent of the process locale.
#pragma once

#include <string_view>

namespace tolvane {

// Returns the double nearest to the number `text`, which must match the JSON
// number grammar (optional '-', integer digits, optional fraction, optional
// exponent). A value beyond the largest finite double gives an infinity of
// its sign; one too close to zero gives a zero of its sign.
//
// Numbers of at most 19 significant digits whose value is an integer below
// 2^53 times or divided by a power of ten up to 10^22 are converted exactly
// here with one rounding; the rest go to the C library's correctly rounded
// conversion under the "C" locale.
double decimal_to_double(std::string_view text);

}  // namespace tolvane
