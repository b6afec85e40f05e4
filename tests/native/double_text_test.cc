// The text of a double in reader messages: the layout of its plain and
// exponent forms, and its shortest digits against std::to_chars.
#include "json/double_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tolvane {
namespace {

TEST(DoubleText, LayoutOfPlainAndExponentForms) {
  const std::vector<std::pair<double, std::string>> cases = {
      {3.0, "3.0"},
      {0.5, "0.5"},
      {0.00001, "0.00001"},
      {0.000001, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e16, "1e+16"},
      {1.25e16, "1.25e+16"},
      {1e15, "1000000000000000.0"},
      {123456789012345.6, "123456789012345.6"},
      {262144.0, "262144.0"},
      {1.5, "1.5"},
      {0.1, "0.1"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {18446744073709551616.0, "1.8446744073709552e+19"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(double_text(value), text) << text;
}

// std::to_chars gives the shortest round-trip digits too; it serves here as
// an independent oracle (the library does not use it: see double_text.h).
TEST(DoubleText, ShortestDigitsAgreeWithToChars) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 100000; ++i) {
    uint64_t bits = random() & 0x7FFFFFFFFFFFFFFF;
    if (i % 4 == 1) bits &= ~((uint64_t{1} << (random() % 52)) - 1);  // short significands
    if (i % 4 == 2) bits &= 0x7FF0000000000000;                       // powers of two
    if (i % 4 == 3) bits = random() % 0x20000000000000;               // subnormals, small
    const double value = std::bit_cast<double>(bits);
    if (!std::isfinite(value) || value == 0) continue;

    char buffer[32];
    const auto end =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific).ptr;
    const std::string reference(buffer, end);
    const size_t e = reference.find('e');
    std::string digits = reference.substr(0, e);
    if (digits.size() > 1) digits.erase(1, 1);  // the point
    const int exponent = std::atoi(reference.c_str() + e + 1);

    const ShortestDecimal mine = shortest_decimal(value);
    ASSERT_EQ(std::string(mine.digits, mine.count), digits) << reference;
    ASSERT_EQ(mine.point - 1, exponent) << reference;
  }
}

}  // namespace
}  // namespace tolvane
