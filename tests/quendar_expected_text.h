#pragma once

// The fields of the training program's records, built here independently of
// the program from the exact decimal expansion of each value: rounding to
// nearest with halves away from zero, fixed or exponent form as the record
// rules give them. Only finite values are needed by the tests.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quendar_test {

// The decimal digits of a finite non-zero magnitude: value = 0.digits * 10^point.
struct ExactDecimal {
  std::string digits;
  int point = 0;
};

inline ExactDecimal exact_decimal(double magnitude) {
  // No double has more than 767 significant digits, so this expansion is exact.
  static char text[1200];
  std::snprintf(text, sizeof text, "%.800e", magnitude);
  std::string s(text);
  std::size_t e = s.find('e');
  ExactDecimal d;
  d.digits = s.substr(0, 1) + s.substr(2, e - 2);
  d.point = std::atoi(s.c_str() + e + 1) + 1;
  return d;
}

// Keeps `count` leading digits (count may be 0 or negative: nothing kept),
// rounding half away from zero; the point moves when the carry adds a digit.
inline ExactDecimal round_digits(ExactDecimal d, int count) {
  if (count < 0) return {"", d.point};
  std::size_t keep = static_cast<std::size_t>(count);
  bool up = keep < d.digits.size() && d.digits[keep] >= '5';
  if (keep == 0) return up ? ExactDecimal{"1", d.point + 1} : ExactDecimal{"", d.point};
  std::string kept = d.digits.substr(0, std::min(keep, d.digits.size()));
  kept.resize(keep, '0');
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
    if (i == 0) {
      kept.insert(kept.begin(), '1');
      kept.pop_back();
      ++d.point;
    } else {
      ++kept[i - 1];
    }
  }
  return {kept, d.point};
}

inline std::string right_justified(const std::string& text, std::size_t width) {
  if (text.size() >= width) return text;
  return std::string(width - text.size(), ' ') + text;
}

// Iw.
inline std::string integer_field(long long value, int width) {
  std::string text = std::to_string(value);
  if (text.size() > static_cast<std::size_t>(width))
    return std::string(static_cast<std::size_t>(width), '*');
  return right_justified(text, static_cast<std::size_t>(width));
}

// Fw.d.
inline std::string fixed_field(double value, int width, int places) {
  std::string integer_digits, fraction(static_cast<std::size_t>(places), '0');
  bool nonzero = false;
  if (value != 0.0) {
    ExactDecimal d = round_digits(exact_decimal(std::fabs(value)),
                                  exact_decimal(std::fabs(value)).point + places);
    // d.digits holds the integer digits (d.point of them) and `places` more.
    std::string all = d.digits;
    if (d.point < 0) all = std::string(static_cast<std::size_t>(-d.point), '0') + all;
    int integer_count = std::max(d.point, 0);
    all.resize(static_cast<std::size_t>(integer_count + places), '0');
    integer_digits = all.substr(0, static_cast<std::size_t>(integer_count));
    fraction = all.substr(static_cast<std::size_t>(integer_count));
    std::size_t first = integer_digits.find_first_not_of('0');
    integer_digits = first == std::string::npos ? "" : integer_digits.substr(first);
    nonzero = all.find_first_not_of('0') != std::string::npos;
  }
  bool minus = value < 0 && nonzero;
  std::string text = (minus ? "-" : "") + integer_digits + "." + fraction;
  if (text.size() > static_cast<std::size_t>(width))
    return std::string(static_cast<std::size_t>(width), '*');
  if (integer_digits.empty() && text.size() < static_cast<std::size_t>(width))
    text = (minus ? "-0" : "0") + text.substr(minus ? 1 : 0);
  return right_justified(text, static_cast<std::size_t>(width));
}

// Ew.d without scale factor: 0.d1...dd E+xx.
inline std::string exponent_field(double value, int width, int places) {
  std::string mantissa(static_cast<std::size_t>(places), '0');
  int exponent = 0;
  if (value != 0.0) {
    ExactDecimal d = round_digits(exact_decimal(std::fabs(value)), places);
    mantissa = d.digits;
    exponent = d.point;
  }
  char exponent_text[16];
  if (std::abs(exponent) <= 99)
    std::snprintf(exponent_text, sizeof exponent_text, "E%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
  else
    std::snprintf(exponent_text, sizeof exponent_text, "%c%03d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
  std::string text = std::string(value < 0 ? "-" : "") + "." + mantissa + exponent_text;
  if (text.size() > static_cast<std::size_t>(width))
    return std::string(static_cast<std::size_t>(width), '*');
  if (text.size() < static_cast<std::size_t>(width))
    text = (value < 0 ? "-0" : "0") + text.substr(value < 0 ? 1 : 0);
  return right_justified(text, static_cast<std::size_t>(width));
}

// The list-directed real form with d significant digits, e exponent digits,
// n trailing blanks in a field of f columns.
inline std::string list_real_field(double value, int d, int e, int n, int f) {
  std::size_t width = static_cast<std::size_t>(f);
  if (value == 0.0)
    return right_justified("0." + std::string(static_cast<std::size_t>(d), '0') + "E+" +
                               std::string(static_cast<std::size_t>(e), '0'),
                           width);
  ExactDecimal rounded = round_digits(exact_decimal(std::fabs(value)), d);
  int x = rounded.point - 1;  // rounded = r.rrr * 10^x
  if (x >= -1 && x <= d - 1) {
    int k = x >= 0 ? x + 1 : 0;
    return fixed_field(value, f - n, d - k) + std::string(static_cast<std::size_t>(n), ' ');
  }
  ExactDecimal m = round_digits(exact_decimal(std::fabs(value)), d + 1);
  int exponent = m.point - 1;
  std::string exponent_digits = std::to_string(std::abs(exponent));
  exponent_digits.insert(0, static_cast<std::size_t>(e) - exponent_digits.size(), '0');
  std::string text = std::string(value < 0 ? "-" : "") + m.digits.substr(0, 1) + "." +
                     m.digits.substr(1) + "E" + (exponent < 0 ? "-" : "+") + exponent_digits;
  return right_justified(text, width);
}

inline std::string list_integer(long long value) { return integer_field(value, 12); }
inline std::string list_single(float value) { return list_real_field(value, 7, 2, 4, 15); }
inline std::string list_double(double value) { return list_real_field(value, 15, 3, 5, 24); }

}  // namespace quendar_test
