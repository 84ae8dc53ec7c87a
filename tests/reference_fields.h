#pragma once

// Number fields as the record rules lay them out, built from the exact
// decimal expansion: Iw, Fw.d, Ew.d (no scale factor) and the list-directed
// forms. Independent of the code under test.

#include <cmath>
#include <cstdlib>
#include <string>

#include "exact_decimal.h"

namespace test_support {

// `text` right-justified in w columns, or w asterisks when it does not fit.
inline std::string field_of_width(const std::string& text, int w) {
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - text.size(), ' ') + text;
}

// Not-a-number and infinity: a blank and the text, blanks to w, or asterisks.
inline std::string reference_not_finite(int w, double value) {
  const std::string text = std::isnan(value) ? " NaN" : value > 0 ? " Infinity" : " -Infinity";
  if (static_cast<int>(text.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return text + std::string(static_cast<std::size_t>(w) - text.size(), ' ');
}

inline std::string reference_integer(int w, long long value) { return field_of_width(std::to_string(value), w); }

// Fw.d of `value`, whose magnitude expands to x.
inline std::string reference_fixed(int w, int d, double value, const ExactDecimal& x) {
  if (!std::isfinite(value)) return reference_not_finite(w, value);
  std::string r = round_to_places(x, d);
  const bool zero = r == "0";
  if (static_cast<int>(r.size()) < d + 1) r.insert(0, static_cast<std::size_t>(d + 1) - r.size(), '0');
  std::string integer_part = r.substr(0, r.size() - static_cast<std::size_t>(d));
  const std::string fraction = r.substr(r.size() - static_cast<std::size_t>(d));
  if (integer_part == "0") integer_part.clear();
  const std::string sign = std::signbit(value) && !zero ? "-" : "";
  std::string text = sign + integer_part + "." + fraction;
  if (integer_part.empty() && static_cast<int>(text.size()) < w) {
    text = sign + "0." + fraction;
  }
  return field_of_width(text, w);
}

inline std::string reference_fixed(int w, int d, double value) {
  if (!std::isfinite(value)) return reference_not_finite(w, value);
  return reference_fixed(w, d, value, exact_decimal(std::fabs(value)));
}

// `value` in at least `digits` digits, with leading zeros.
inline std::string zero_padded(int value, int digits) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<std::size_t>(digits) - text.size(), '0');
  return text;
}

// Ew.d of `value`, whose magnitude expands to x: 0.d1...dd and the exponent,
// E+xx up to 99, +xxx beyond.
inline std::string reference_exponent(int w, int d, double value, const ExactDecimal& x) {
  if (!std::isfinite(value)) return reference_not_finite(w, value);
  const std::string sign = std::signbit(value) && value != 0 ? "-" : "";
  std::string mantissa(static_cast<std::size_t>(d), '0');
  int exponent = 0;
  if (value != 0) {
    const Significant s = round_significant(x, d);
    mantissa = s.digits;
    exponent = s.exponent + 1;
  }
  const int magnitude = std::abs(exponent);
  const std::string exponent_sign = exponent < 0 ? "-" : "+";
  const std::string exponent_part =
      magnitude <= 99 ? "E" + exponent_sign + zero_padded(magnitude, 2) : exponent_sign + zero_padded(magnitude, 3);
  std::string text = sign + "." + mantissa + exponent_part;
  if (static_cast<int>(text.size()) < w) text = sign + "0." + mantissa + exponent_part;
  return field_of_width(text, w);
}

inline std::string reference_exponent(int w, int d, double value) {
  if (!std::isfinite(value)) return reference_not_finite(w, value);
  return reference_exponent(w, d, value, exact_decimal(std::fabs(value)));
}

// The list-directed integer form: I12.
inline std::string reference_list_integer(long long value) { return reference_integer(12, value); }

// A list-directed real form: its width, significant digits, exponent digits
// and the blanks that follow the fixed form.
struct ListForm {
  int width, digits, exponent_digits, trailing_blanks;
};
constexpr ListForm single_form{15, 7, 2, 4};
constexpr ListForm double_form{24, 15, 3, 5};

// Fixed form while the value rounded to d digits lies in [0.1, 10^d),
// exponent form (one digit before the point) otherwise.
inline std::string reference_list(const ListForm& form, double value) {
  if (!std::isfinite(value)) return reference_not_finite(form.width, value);
  if (value == 0) {
    return field_of_width("0." + std::string(static_cast<std::size_t>(form.digits), '0') + "E+" +
                              std::string(static_cast<std::size_t>(form.exponent_digits), '0'),
                          form.width);
  }
  const ExactDecimal x = exact_decimal(std::fabs(value));
  const Significant rounded = round_significant(x, form.digits);
  if (rounded.exponent >= -1 && rounded.exponent < form.digits) {
    const int k = rounded.exponent >= 0 ? rounded.exponent + 1 : 0;
    return reference_fixed(form.width - form.trailing_blanks, form.digits - k, value, x) +
           std::string(static_cast<std::size_t>(form.trailing_blanks), ' ');
  }
  const Significant s = round_significant(x, form.digits + 1);
  const std::string text = (std::signbit(value) ? "-" : "") + s.digits.substr(0, 1) + "." + s.digits.substr(1) + "E" +
                           (s.exponent < 0 ? "-" : "+") + zero_padded(std::abs(s.exponent), form.exponent_digits);
  return field_of_width(text, form.width);
}

}  // namespace test_support
