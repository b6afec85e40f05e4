// The text of a double in reader messages: the shortest decimal digits that
// read back as the same double, laid out in plain or exponent form.
//
// Computed here with exact integer arithmetic rather than std::to_chars: the
// floating-point std::to_chars of macOS's libc++ is only present from macOS
// 13.3 on, and the library must load on earlier releases.
#pragma once

#include <string>

namespace tolvane {

// The shortest decimal form of a positive finite double: the value is
// 0.d1 d2 ... dk times ten to the `point`, with d1 != 0 and dk != 0 (for a
// value of k digits read as d1.d2...dk times ten to the e, point is e + 1).
struct ShortestDecimal {
  char digits[17];  // ASCII '0' to '9'; not terminated
  int count;        // k, 1 to 17
  int point;
};

// Returns the fewest digits that read back (round to nearest, ties to even)
// as `value`; among several of that length, the one nearest to `value`, ties
// going to the even last digit. Precondition: value > 0 and finite.
ShortestDecimal shortest_decimal(double value);

// Returns `value` as text: a minus sign for negative values (negative zero
// included), then with e = point - 1 of its shortest digits:
//   e < -5 or e > 15:  d1[.d2...dk]e+E or e-E  (1e+16, 1.5e-7)
//   -5 <= e <= -1:     0.000ddd                  (0.5, 0.00001)
//   0 <= e <= 15:      digits with a point after the first e+1, or, when
//                      there are no more digits than that, the digits, the
//                      zeros up to the point and ".0" (1.5, 3.0, 262144.0)
// Zero is "0.0". Precondition: `value` is finite.
std::string double_text(double value);

}  // namespace tolvane
