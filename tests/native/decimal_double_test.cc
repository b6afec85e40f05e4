// Decimal number text to double: bit for bit what the C library's strtod
// gives, on the exact path and on the C library's, in any process locale.
#include "json/decimal_double.h"

#include <gtest/gtest.h>

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Both sides are compared as bit patterns, because == on doubles would let -0 pass for 0.
TEST(DecimalToDouble, AgreesWithTheCLibraryOnBothPaths) {
  // Picked around rounding edges: 9007199254740993 is 2^53 + 1, a tie that goes to the even
  // 9007199254740992; 1.7976931348623159e308 overflows to infinity; 2.4703282292062328e-324 lies
  // just above half the smallest subnormal and rounds up to it, while the same number ending in 7
  // falls to zero.
  const std::vector<std::string> fixed = {"0",
                                          "-0",
                                          "1",
                                          "3.0",
                                          "0.1",
                                          "2.5e-3",
                                          "9007199254740993",
                                          "9007199254740992.0",
                                          "1e22",
                                          "1e23",
                                          "123456789012345678901234567890",
                                          "1.7976931348623157e308",
                                          "1.7976931348623159e308",
                                          "2.4703282292062328e-324",
                                          "2.4703282292062327e-324",
                                          "4.9e-324",
                                          "0.000000000000000000000000000001",
                                          "1E+2",
                                          "1e-0",
                                          "-123.456e-7"};
  for (const std::string& text : fixed) {
    EXPECT_EQ(std::bit_cast<uint64_t>(decimal_to_double(text)),
              std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  }
  std::mt19937_64 random(7);
  // The fixed seed repeats the same texts on each run. Up to 17 digits get a point after at least
  // one digit and an exponent from -30 to 29: digits 12345 with point 2 give 12.345, and with
  // point 5 give 12345.0.
  for (int i = 0; i < 20000; ++i) {
    const std::string digits = std::to_string(random() % 100000000000000000ULL);
    const size_t point = random() % digits.size() + 1;
    const std::string text = digits.substr(0, point) + "." +
                             (point < digits.size() ? digits.substr(point) : "0") + "e" +
                             std::to_string(static_cast<int>(random() % 60) - 30);
    ASSERT_EQ(std::bit_cast<uint64_t>(decimal_to_double(text)),
              std::bit_cast<uint64_t>(std::strtod(text.c_str(), nullptr)))
        << text;
  }
}

TEST(DecimalToDouble, IgnoresTheProcessLocale) {
  const char* comma_locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"};
  // Copied at once, since a later setlocale may overwrite the string it returned.
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  bool switched = false;
  for (const char* name : comma_locales) {
    // A locale that is not installed gives null and leaves the current one in place.
    if (std::setlocale(LC_NUMERIC, name) != nullptr) {
      switched = true;
      break;
    }
  }
  if (!switched) GTEST_SKIP() << "no locale with a decimal comma is installed";
  const double slow = decimal_to_double("1.50000000000000000000000000001");  // > 19 digits
  const double fast = decimal_to_double("1.5");
  // Restored before the checks, as the locale belongs to the whole process and later tests would
  // inherit the comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_EQ(slow, 1.5);
  EXPECT_EQ(fast, 1.5);
}

}  // namespace
}  // namespace tolvane
