#include "record_io/detail/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

#include "record_io/detail/decimal_rounding.h"

namespace record_io::detail {
namespace {

char* put_run(char* out, int count, char c) {
  if (count <= 0) return out;
  std::memset(out, c, static_cast<std::size_t>(count));
  return out + count;
}

char* put_text(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may hold no pointer
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

void put_asterisks(char* out, int w) { put_run(out, w, '*'); }

// NaN and infinity are not converted to digits: one blank, the text, then
// blanks up to w; asterisks when w is too small for the blank and the text.
void put_not_finite(char* out, int w, double value) {
  const std::string_view text = std::isnan(value) ? " NaN" : value < 0 ? " -Infinity" : " Infinity";
  const int length = static_cast<int>(text.size());
  if (w < length) return put_asterisks(out, w);
  put_run(put_text(out, text), w - length, ' ');
}

// Exact powers of ten: a magnitude of at least 10^w has more than w integer
// digits and can never fit a w-column fixed field.
constexpr double exact_power_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int largest_exact_power = 22;

// The fixed-point text [-][0]I.F, right-justified in w: the integer digits
// (empty when the integer part is 0), the point, the fraction digits and
// `fraction_zeros` more zeros. The zero before the point goes in only when a
// column is left for it, so a negative value that fills the field drops it.
void lay_out_fixed(char* out, int w, bool minus, std::string_view integer_digits, std::string_view fraction_digits,
                   int fraction_zeros) {
  const int length = (minus ? 1 : 0) + static_cast<int>(integer_digits.size()) + 1 +
                     static_cast<int>(fraction_digits.size()) + fraction_zeros;
  if (length > w) return put_asterisks(out, w);
  const bool leading_zero = integer_digits.empty() && length < w;
  out = put_run(out, w - length - (leading_zero ? 1 : 0), ' ');
  if (minus) *out++ = '-';
  if (leading_zero) *out++ = '0';
  out = put_text(out, integer_digits);
  *out++ = '.';
  out = put_text(out, fraction_digits);
  put_run(out, fraction_zeros, '0');
}

// Writes the magnitude's digits, at least `digits` of them, with leading
// zeros; returns the end.
char* put_unsigned(char* out, unsigned value, int digits) {
  char reversed[10];
  int count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out = put_run(out, digits - count, '0');
  while (count > 0) *out++ = reversed[--count];
  return out;
}

// The exponent part of Ew.d: E, sign and two digits, or the sign and three
// digits (no E) from 100 on. Always four columns.
char* put_exponent_part(char* out, int exponent) {
  const unsigned magnitude = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
  if (magnitude <= 99) *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  return put_unsigned(out, magnitude, magnitude <= 99 ? 2 : 3);
}

// The list-directed real form of one kind of real.
struct ListRealForm {
  int width;             // f
  int digits;            // d
  int exponent_digits;   // e
  int trailing_blanks;   // n
  double largest_fixed;  // 10^d - 1
};
constexpr ListRealForm list_single_form{list_single_width, 7, 2, 4, 9'999'999.0};
constexpr ListRealForm list_double_form{list_double_width, 15, 3, 5, 999'999'999'999'999.0};
constexpr int max_list_digits = 16;

// [-]D.DDD...E±XX with form.digits digits after the point (scale factor 1),
// right-justified in the field.
void put_list_exponent_form(char* out, const ListRealForm& form, bool minus, const char* digits, int exponent) {
  const int length = (minus ? 1 : 0) + 1 + 1 + form.digits + 2 + form.exponent_digits;
  out = put_run(out, form.width - length, ' ');
  if (minus) *out++ = '-';
  *out++ = digits[0];
  *out++ = '.';
  out = put_text(out, std::string_view(digits + 1, static_cast<std::size_t>(form.digits)));
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  put_unsigned(out, static_cast<unsigned>(exponent < 0 ? -exponent : exponent), form.exponent_digits);
}

void put_list_real(char* out, const ListRealForm& form, double value) {
  if (!std::isfinite(value)) return put_not_finite(out, form.width, value);
  if (value == 0) {
    // Zero of either sign: the exponent form with zero digits and no sign.
    char zeros[max_list_digits + 1];
    std::memset(zeros, '0', sizeof zeros);
    return put_list_exponent_form(out, form, false, zeros, 0);
  }
  const bool minus = std::signbit(value);
  const double magnitude = std::fabs(value);
  char digits[max_list_digits + 1];
  // Fixed form when the value rounded to d digits is in [0.1, 10^d). Rounding
  // is monotone and 0.1 (stored above 0.1), 0.09 (stored below), 10^d - 1 and
  // 10^d all have at most d digits, so only a magnitude in [0.09, 0.1) or
  // (10^d - 1, 10^d) needs the rounding to tell.
  int exponent = 0;
  bool fixed_form = magnitude >= 0.1 && magnitude <= form.largest_fixed;
  const bool undecided = !fixed_form && magnitude >= 0.09 && magnitude < form.largest_fixed + 1;
  if (fixed_form || undecided) {
    exponent = significant_digits(digits, magnitude, form.digits);
    fixed_form = exponent >= -1 && exponent < form.digits;
  }
  // The fixed form's digits are the d significant digits: Fw.(d-k) rounds at
  // the same place (also after a carry, which leaves 10^k exactly).
  if (fixed_form) {
    const int integer_count = exponent + 1;  // k; 0 below one
    const std::string_view all(digits, static_cast<std::size_t>(form.digits));
    lay_out_fixed(out, form.width - form.trailing_blanks, minus, all.substr(0, static_cast<std::size_t>(integer_count)),
                  all.substr(static_cast<std::size_t>(integer_count)), 0);
    put_run(out + form.width - form.trailing_blanks, form.trailing_blanks, ' ');
    return;
  }
  const int exponent_form = significant_digits(digits, magnitude, form.digits + 1);
  put_list_exponent_form(out, form, minus, digits, exponent_form);
}

}  // namespace

void put_integer(char* out, int w, std::int32_t value) {
  if (w <= 0) return;
  const bool minus = value < 0;
  const unsigned magnitude = minus ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  char text[11];
  char* end = text;
  if (minus) *end++ = '-';
  end = put_unsigned(end, magnitude, 1);
  const int length = static_cast<int>(end - text);
  if (length > w) return put_asterisks(out, w);
  put_text(put_run(out, w - length, ' '), std::string_view(text, static_cast<std::size_t>(length)));
}

void put_fixed(char* out, int w, int d, double value) {
  if (w <= 0) return;
  if (!std::isfinite(value)) return put_not_finite(out, w, value);
  d = std::max(d, 0);
  const double magnitude = std::fabs(value);
  if (w <= largest_exact_power && magnitude >= exact_power_of_ten[w]) {
    return put_asterisks(out, w);
  }
  // Beyond max_exact_places every digit is zero; those are added as zeros.
  const int places = std::min(d, max_exact_places);
  char buffer[fixed_digits_capacity];
  const std::string_view text = fixed_digits(buffer, magnitude, places);
  const std::size_t fraction_count = static_cast<std::size_t>(places > 0 ? places + 1 : 0);
  const std::size_t integer_count = text.size() - fraction_count;
  std::string_view integer_digits = text.substr(0, integer_count);
  const std::string_view fraction_digits = places > 0 ? text.substr(integer_count + 1) : std::string_view{};
  const auto is_zero = [](std::string_view s) { return s.find_first_not_of('0') == s.npos; };
  const bool rounded_zero = is_zero(integer_digits) && is_zero(fraction_digits);
  if (integer_digits == "0") integer_digits = {};
  // A negative value that rounds to zero prints without a minus sign.
  lay_out_fixed(out, w, std::signbit(value) && !rounded_zero, integer_digits, fraction_digits, d - places);
}

void put_exponent(char* out, int w, int d, double value) {
  if (w <= 0) return;
  if (!std::isfinite(value)) return put_not_finite(out, w, value);
  d = std::max(d, 0);
  const bool minus = std::signbit(value) && value != 0;
  const int length = (minus ? 1 : 0) + 1 + d + 4;  // without the optional zero
  if (length > w) return put_asterisks(out, w);
  // Beyond max_significant_digits every digit is zero; those are added as zeros.
  char digits[max_significant_digits];
  int shown = 0;
  int exponent = 0;
  if (value != 0) {
    shown = std::min(d, max_significant_digits);
    // 0.d1d2... * 10^(x+1) for d1.d2... * 10^x. With no digits shown (E w.0)
    // the exponent is that of the value rounded to one digit.
    exponent = significant_digits(digits, std::fabs(value), std::max(shown, 1)) + 1;
  }
  const bool leading_zero = length < w;
  out = put_run(out, w - length - (leading_zero ? 1 : 0), ' ');
  if (minus) *out++ = '-';
  if (leading_zero) *out++ = '0';
  *out++ = '.';
  out = put_text(out, std::string_view(digits, static_cast<std::size_t>(shown)));
  out = put_run(out, d - shown, '0');
  put_exponent_part(out, exponent);
}

void put_list_single(char* out, float value) { put_list_real(out, list_single_form, value); }

void put_list_double(char* out, double value) { put_list_real(out, list_double_form, value); }

}  // namespace record_io::detail
