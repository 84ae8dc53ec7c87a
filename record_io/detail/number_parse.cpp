#include "record_io/detail/number_parse.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "record_io/input_text.h"

namespace record_io::detail {
namespace {

// Far beyond the decimal exponent of every finite double, yet small enough
// that adding a mantissa's length can never overflow.
constexpr std::int64_t exponent_limit = 1'000'000'000;

// A number taken apart by the floating rule.
struct DecimalParts {
  bool negative = false;
  std::string_view mantissa;  // digits and at most one period
  std::int64_t exponent = 0;
  bool exponent_present = false;
};

std::optional<DecimalParts> split_decimal(std::string_view number) {
  DecimalParts parts;
  std::size_t i = 0;
  const std::size_t n = number.size();
  if (i < n && is_sign(number[i])) {
    parts.negative = number[i] == '-';
    ++i;
  }

  const std::size_t mantissa_start = i;
  bool period = false;
  for (; i < n; ++i) {
    if (number[i] == '.' && !period) {
      period = true;
    } else if (!is_digit(number[i])) {
      break;
    }
  }
  parts.mantissa = number.substr(mantissa_start, i - mantissa_start);
  if (i == n) return parts;

  // The exponent: a letter and an optionally signed integer, or a sign and
  // an integer. Anything left after its digits is a misplaced sign or period.
  if (is_exponent_letter(number[i])) {
    ++i;
  } else if (!is_sign(number[i])) {
    return std::nullopt;
  }
  bool negative_exponent = false;
  if (i < n && is_sign(number[i])) {
    negative_exponent = number[i] == '-';
    ++i;
  }
  std::int64_t exponent = 0;
  for (; i < n && is_digit(number[i]); ++i) exponent = std::min(exponent * 10 + (number[i] - '0'), exponent_limit);
  if (i != n) return std::nullopt;
  parts.exponent = negative_exponent ? -exponent : exponent;
  parts.exponent_present = true;
  return parts;
}

// The mantissa holds at most one period, so anything longer has a digit.
bool has_digit(std::string_view mantissa) {
  return mantissa.size() > 1 || (mantissa.size() == 1 && mantissa[0] != '.');
}

// The decimal order k of a nonzero value, 10^(k-1) <= |value| < 10^k; it
// tells an overflow (k > 0) from an underflow, which from_chars reports alike.
std::int64_t decimal_order(const DecimalParts& parts) {
  std::string_view mantissa = parts.mantissa;
  std::size_t period = mantissa.find('.');
  std::string_view integer = mantissa.substr(0, period);
  std::string_view fraction = period == std::string_view::npos ? std::string_view{} : mantissa.substr(period + 1);
  std::size_t first = integer.find_first_not_of('0');
  if (first != std::string_view::npos) return parts.exponent + static_cast<std::int64_t>(integer.size() - first);
  std::size_t zeros = fraction.find_first_not_of('0');
  if (zeros == std::string_view::npos) return -exponent_limit;
  return parts.exponent - static_cast<std::int64_t>(zeros);
}

// The common forms (1.5, -0.25, 9.0322495E-03) as from_chars reads them.
// Of the characters a number may hold, from_chars accepts only a subset of
// the floating rule, so a number it takes whole means the same to both.
template <typename Floating>
bool read_common_form(std::string_view number, Floating& value) {
  const char* first = number.data();
  const char* last = first + number.size();
  if (first != last && *first == '+') {
    ++first;
    if (first != last && (*first == '-' || *first == '+')) return false;
  }
  std::from_chars_result result = std::from_chars(first, last, value);
  return result.ec == std::errc{} && result.ptr == last;
}

template <typename Floating>
std::optional<Floating> convert_floating(std::string_view number) {
  Floating common{};
  if (read_common_form(number, common)) return common;

  std::optional<DecimalParts> parts = split_decimal(number);
  if (!parts) return std::nullopt;
  const Floating zero = parts->negative ? -Floating(0) : Floating(0);
  // Only a sign or a period is zero; an exponent needs digits before it.
  if (!has_digit(parts->mantissa)) {
    if (parts->exponent_present) return std::nullopt;
    return zero;
  }

  // Rewritten for from_chars as [-]mantissa e exponent; a long mantissa is
  // rare enough to go to the heap.
  constexpr std::size_t exponent_room = 16;
  char local[96];
  std::string heap;
  char* text = local;
  if (parts->mantissa.size() + exponent_room + 1 > sizeof local) {
    heap.resize(parts->mantissa.size() + exponent_room + 1);
    text = heap.data();
  }
  char* out = text;
  if (parts->negative) *out++ = '-';
  out = std::copy(parts->mantissa.begin(), parts->mantissa.end(), out);
  *out++ = 'e';
  out = std::to_chars(out, out + exponent_room, parts->exponent).ptr;

  Floating value{};
  std::from_chars_result result = std::from_chars(text, out, value);
  if (result.ec == std::errc::result_out_of_range) {
    if (decimal_order(*parts) > 0) return std::nullopt;
    return zero;
  }
  if (result.ec != std::errc{} || result.ptr != out) return std::nullopt;
  return value;
}

}  // namespace

std::optional<std::int32_t> parse_exact_integer(std::string_view number) {
  std::size_t i = 0;
  bool negative = false;
  if (i < number.size() && is_sign(number[i])) {
    negative = number[i] == '-';
    ++i;
  }
  constexpr std::int64_t most_negative = 2147483648;
  std::int64_t magnitude = 0;
  for (; i < number.size(); ++i) {
    if (!is_digit(number[i])) return std::nullopt;
    magnitude = magnitude * 10 + (number[i] - '0');
    if (magnitude > most_negative) return std::nullopt;
  }
  std::int64_t value = negative ? -magnitude : magnitude;
  if (value > most_negative - 1) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> parse_integer(std::string_view number) {
  if (number.find_first_of(".EeDdQq") == std::string_view::npos) return parse_exact_integer(number);
  std::optional<double> value = parse_double(number);
  if (!value) return std::nullopt;
  double truncated = std::trunc(*value);
  if (truncated < -2147483648.0 || truncated > 2147483647.0) return std::nullopt;
  return static_cast<std::int32_t>(truncated);
}

std::optional<float> parse_single(std::string_view number) { return convert_floating<float>(number); }

std::optional<double> parse_double(std::string_view number) { return convert_floating<double>(number); }

}  // namespace record_io::detail
