#include "json/double_text.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace tolvane {
namespace {

// An unsigned integer of kWords 32-bit words, least significant first: wide
// enough for every quantity of the digit generation below (the scaled value,
// its denominator and the gaps to its neighbours stay below 2^1100).
class BigInt {
 public:
  static constexpr int kWords = 40;

  explicit BigInt(uint64_t value) {
    words_[0] = static_cast<uint32_t>(value);
    words_[1] = static_cast<uint32_t>(value >> 32);
  }

  void shift_left(int bits) {
    const int word_shift = bits / 32;
    const int bit_shift = bits % 32;
    for (int i = kWords - 1; i >= 0; --i) {
      const uint64_t high = i - word_shift >= 0 ? words_[i - word_shift] : 0;
      const uint64_t low = i - word_shift - 1 >= 0 ? words_[i - word_shift - 1] : 0;
      words_[i] = static_cast<uint32_t>(((high << 32 | low) << bit_shift) >> 32);
    }
  }

  void multiply(uint32_t factor) {
    uint64_t carry = 0;
    for (uint32_t& word : words_) {
      const uint64_t product = uint64_t{word} * factor + carry;
      word = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
  }

  void multiply_pow10(int exponent) {
    static constexpr uint32_t kSmallPowers[9] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};
    for (; exponent >= 9; exponent -= 9) multiply(1000000000);
    multiply(kSmallPowers[exponent]);
  }

  void add(const BigInt& other) {
    uint64_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
      const uint64_t sum = uint64_t{words_[i]} + other.words_[i] + carry;
      words_[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
  }

  // Precondition: *this >= other.
  void subtract(const BigInt& other) {
    uint64_t borrow = 0;
    for (int i = 0; i < kWords; ++i) {
      const uint64_t difference = uint64_t{words_[i]} - other.words_[i] - borrow;
      words_[i] = static_cast<uint32_t>(difference);
      borrow = (difference >> 32) & 1;
    }
  }

  // Returns -1, 0 or 1 as a is below, equal to or above b.
  friend int compare(const BigInt& a, const BigInt& b) {
    for (int i = kWords - 1; i >= 0; --i) {
      if (a.words_[i] != b.words_[i]) return a.words_[i] < b.words_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  uint32_t words_[kWords] = {};
};

BigInt sum(const BigInt& a, const BigInt& b) {
  BigInt total = a;
  total.add(b);
  return total;
}

}  // namespace

// Free-format digit generation with exact integers (Steele and White; Burger
// and Dybvig): value = r / s, and m_plus / s, m_minus / s are the distances to
// the midpoints between the value and its neighbours. Any decimal strictly
// between those midpoints reads back as the value; one on a midpoint does
// when the value's significand is even (round half to even).
ShortestDecimal shortest_decimal(double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  const uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
  const int biased_exponent = static_cast<int>(bits >> 52) & 0x7ff;
  const uint64_t significand = biased_exponent == 0 ? fraction : fraction | (uint64_t{1} << 52);
  const int exponent = biased_exponent == 0 ? -1074 : biased_exponent - 1075;
  const bool midpoints_read_back = (significand & 1) == 0;
  // At a power of two the neighbour below is twice as close as the one above
  // (except for the smallest normal, whose neighbour below is subnormal).
  const bool unequal_gaps = fraction == 0 && biased_exponent > 1;

  BigInt r(significand), s(1), m_plus(1), m_minus(1);
  if (exponent >= 0) {
    r.shift_left(exponent + (unequal_gaps ? 2 : 1));
    s = BigInt(unequal_gaps ? 4 : 2);
    m_plus.shift_left(exponent + (unequal_gaps ? 1 : 0));
    m_minus.shift_left(exponent);
  } else {
    r.shift_left(unequal_gaps ? 2 : 1);
    s.shift_left((unequal_gaps ? 2 : 1) - exponent);
    if (unequal_gaps) m_plus = BigInt(2);
  }

  // Scale by ten to the `point` so that the value is 0.d1 d2 ... times ten to
  // the point. The estimate is off by at most one; the loops correct it.
  int point = static_cast<int>(std::ceil(std::log10(value) - 1e-10));
  if (point >= 0) {
    s.multiply_pow10(point);
  } else {
    r.multiply_pow10(-point);
    m_plus.multiply_pow10(-point);
    m_minus.multiply_pow10(-point);
  }
  // Ten to the point itself must not be a valid reading (it would be the
  // shorter 0.1 times ten to the point + 1).
  auto high_reaches = [&](const BigInt& high, const BigInt& limit) {
    const int order = compare(high, limit);
    return midpoints_read_back ? order >= 0 : order > 0;
  };
  while (high_reaches(sum(r, m_plus), s)) {
    s.multiply(10);
    ++point;
  }
  for (;;) {
    BigInt high = sum(r, m_plus);
    high.multiply(10);
    if (high_reaches(high, s)) break;
    r.multiply(10);
    m_plus.multiply(10);
    m_minus.multiply(10);
    --point;
  }

  ShortestDecimal out{};
  out.point = point;
  for (;;) {
    r.multiply(10);
    m_plus.multiply(10);
    m_minus.multiply(10);
    int digit = 0;
    while (compare(r, s) >= 0) {
      r.subtract(s);
      ++digit;
    }
    const int low_order = compare(r, m_minus);
    const bool low_ends = midpoints_read_back ? low_order <= 0 : low_order < 0;
    const bool high_ends = high_reaches(sum(r, m_plus), s);
    if (low_ends && high_ends) {
      BigInt twice = r;
      twice.shift_left(1);
      const int order = compare(twice, s);
      if (order > 0 || (order == 0 && digit % 2 == 1)) ++digit;
    } else if (high_ends) {
      ++digit;
    }
    out.digits[out.count++] = static_cast<char>('0' + digit);
    if (low_ends || high_ends || out.count == 17) break;
  }
  return out;
}

std::string double_text(double value) {
  std::string text;
  if (std::signbit(value)) text += '-';
  if (value == 0) return text + "0.0";

  const ShortestDecimal decimal = shortest_decimal(std::fabs(value));
  const char* digits = decimal.digits;
  const int count = decimal.count;
  const int exponent = decimal.point - 1;
  if (exponent < -5 || exponent > 15) {
    text += digits[0];
    if (count > 1) {
      text += '.';
      text.append(digits + 1, count - 1);
    }
    text += exponent < 0 ? "e-" : "e+";
    text += std::to_string(std::abs(exponent));
  } else if (exponent < 0) {
    text += "0.";
    text.append(-exponent - 1, '0');
    text.append(digits, count);
  } else if (count > exponent + 1) {
    text.append(digits, exponent + 1);
    text += '.';
    text.append(digits + exponent + 1, count - exponent - 1);
  } else {
    text.append(digits, count);
    text.append(exponent + 1 - count, '0');
    text += ".0";
  }
  return text;
}

}  // namespace tolvane
