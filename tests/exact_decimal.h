#pragma once

// The exact decimal expansion of a binary floating-point value, computed with
// a plain big integer, and its rounding with halves away from zero. Tests
// build their expected numbers from it, never from the code under test.

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace test_support {

// A non-negative integer in base 10^9, least significant limb first.
class BigInteger {
 public:
  explicit BigInteger(std::uint64_t value) {
    do {
      limbs_.push_back(static_cast<std::uint32_t>(value % base));
      value /= base;
    } while (value != 0);
  }

  void multiply(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product % base);
      carry = product / base;
    }
    while (carry != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(carry % base));
      carry /= base;
    }
  }

  std::string decimal() const {
    std::string text = std::to_string(limbs_.back());
    for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
      const std::string part = std::to_string(limbs_[i]);
      text += std::string(9 - part.size(), '0') + part;
    }
    return text;
  }

 private:
  static constexpr std::uint64_t base = 1'000'000'000;
  std::vector<std::uint32_t> limbs_;
};

// value = digits / 10^places; digits without leading zeros ("0" for zero).
struct ExactDecimal {
  std::string digits;
  int places = 0;
};

// m * 2^e, every digit of it: for e < 0 the digits are m * 5^-e and places is
// -e, trailing zeros included.
inline ExactDecimal exact_decimal(std::uint64_t m, int e) {
  if (m == 0) return {"0", 0};
  BigInteger n(m);
  if (e >= 0) {
    for (; e >= 31; e -= 31) n.multiply(std::uint32_t{1} << 31);
    n.multiply(std::uint32_t{1} << e);
    return {n.decimal(), 0};
  }
  // m * 2^-k = m * 5^k / 10^k
  const int places = -e;
  int k = places;
  for (; k >= 13; k -= 13) n.multiply(1220703125);  // 5^13
  std::uint32_t rest = 1;
  for (; k > 0; --k) rest *= 5;
  n.multiply(rest);
  return {n.decimal(), places};
}

// A finite magnitude, without trailing zeros after the point.
inline ExactDecimal exact_decimal(double magnitude) {
  if (magnitude == 0) return {"0", 0};
  int binary_exponent = 0;
  const double fraction = std::frexp(magnitude, &binary_exponent);
  ExactDecimal x = exact_decimal(static_cast<std::uint64_t>(std::ldexp(fraction, 53)), binary_exponent - 53);
  while (x.places > 0 && x.digits.back() == '0') {  // the significand may be even
    x.digits.pop_back();
    --x.places;
  }
  return x;
}

inline std::string without_leading_zeros(std::string s) {
  const std::size_t first = s.find_first_not_of('0');
  return first == std::string::npos ? "0" : s.substr(first);
}

// The integer r with r / 10^q the value rounded to q places (q < 0: to a
// multiple of 10^-q), halves away from zero.
inline std::string round_to_places(const ExactDecimal& x, int q) {
  if (q >= x.places) {
    return without_leading_zeros(x.digits + std::string(static_cast<std::size_t>(q - x.places), '0'));
  }
  const std::size_t dropped = static_cast<std::size_t>(x.places - q);
  std::string padded = x.digits;
  if (padded.size() < dropped + 1) padded.insert(0, dropped + 1 - padded.size(), '0');
  std::string kept = padded.substr(0, padded.size() - dropped);
  // The first dropped digit decides: 5 or more is at least halfway.
  if (padded[padded.size() - dropped] >= '5') {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0)
      kept.insert(0, "1");
    else
      ++kept[i - 1];
  }
  return without_leading_zeros(kept);
}

// The value rounded to `count` significant digits: d0.d1... * 10^exponent.
struct Significant {
  std::string digits;
  int exponent;
};

inline Significant round_significant(const ExactDecimal& x, int count) {
  int exponent = static_cast<int>(x.digits.size()) - 1 - x.places;
  std::string r = round_to_places(x, count - 1 - exponent);
  if (static_cast<int>(r.size()) > count) {  // carried into a new digit: 100...0
    ++exponent;
    r.resize(static_cast<std::size_t>(count));
  }
  return {r, exponent};
}

}  // namespace test_support
