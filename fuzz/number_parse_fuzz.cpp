// The number conversions of the free-form read against strtod and strtof:
// the characters of a number (digits, signs, at most one period and one
// exponent letter E, D or Q in either case), converted to an integer, a
// single and a double item, each compared with a reference built here from
// the grammar of a number and the C library's correctly rounded conversion.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "record_io/detail/number_parse.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& number) {
  std::fprintf(stderr, "number_parse_fuzz: %s for [%s]\n", what, number.c_str());
  std::abort();
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_sign(char c) { return c == '+' || c == '-'; }
bool is_letter(char c) { return std::strchr("eEdDqQ", c) != nullptr && c != '\0'; }

// What the grammar makes of the characters.
struct Number {
  enum class Shape { value, zero, misplaced_sign, unsettled } shape = Shape::unsettled;
  std::string c_form;  // for strtod: sign, digits, period, 'e', exponent
  bool period_or_letter = false;
};

Number analyse(const std::string& s) {
  Number n;
  std::size_t i = 0;
  std::string sign;
  if (i < s.size() && is_sign(s[i])) sign = s[i++];
  std::string whole, fraction;
  while (i < s.size() && is_digit(s[i])) whole += s[i++];
  bool period = i < s.size() && s[i] == '.';
  if (period) {
    ++i;
    while (i < s.size() && is_digit(s[i])) fraction += s[i++];
  }
  std::string exponent;
  bool exponent_part = false;
  n.period_or_letter = period || (i < s.size() && is_letter(s[i]));
  if (i < s.size() && is_letter(s[i])) {
    exponent_part = true;
    ++i;
    if (i < s.size() && is_sign(s[i])) exponent += s[i++];
    while (i < s.size() && is_digit(s[i])) exponent += s[i++];
    // A letter without digits is the exponent 0.
    if (exponent.empty() || is_sign(exponent.back())) exponent += '0';
  } else if (i < s.size() && is_sign(s[i]) && (!whole.empty() || !fraction.empty())) {
    exponent_part = true;
    exponent += s[i++];
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) exponent += s[i++], ++digits;
    if (digits == 0) return n;  // a bare sign after the digits: left open
  }
  if (i != s.size()) {
    // Something after a complete number: a sign where none may stand.
    n.shape = std::strchr(s.c_str() + i, '+') != nullptr || std::strchr(s.c_str() + i, '-') != nullptr
                  ? Number::Shape::misplaced_sign
                  : Number::Shape::unsettled;
    return n;
  }
  if (whole.empty() && fraction.empty()) {
    // Only a sign or only a period is zero; an exponent on no digits is left open.
    n.shape = exponent_part ? Number::Shape::unsettled : Number::Shape::zero;
    return n;
  }
  n.shape = Number::Shape::value;
  n.c_form = sign + (whole.empty() ? "0" : whole) + "." + fraction + (exponent_part ? "e" + exponent : "");
  return n;
}

template <class T>
bool same_value(T got, T want) {
  return std::memcmp(&got, &want, sizeof want) == 0 || (got == 0 && want == 0);
}

void check_reals(const std::string& s, const Number& n) {
  std::optional<float> single = record_io::detail::parse_single(s);
  std::optional<double> real = record_io::detail::parse_double(s);
  switch (n.shape) {
    case Number::Shape::unsettled: return;
    case Number::Shape::misplaced_sign:
      if (single || real) finding("a misplaced sign was converted", s);
      return;
    case Number::Shape::zero:
      if (!single || *single != 0 || !real || *real != 0) finding("only a sign or a period is not zero", s);
      return;
    case Number::Shape::value: break;
  }
  float want_single = std::strtof(n.c_form.c_str(), nullptr);
  double want_double = std::strtod(n.c_form.c_str(), nullptr);
  if (std::isinf(want_single) != !single.has_value()) finding("single: range differs from strtof", s);
  if (single && !same_value(*single, want_single)) finding("single differs from strtof", s);
  if (std::isinf(want_double) != !real.has_value()) finding("double: range differs from strtod", s);
  if (real && !same_value(*real, want_double)) finding("double differs from strtod", s);
}

void check_integer(const std::string& s, const Number& n) {
  std::optional<std::int32_t> got = record_io::detail::parse_integer(s);
  std::optional<std::int32_t> want;
  if (n.period_or_letter) {
    // Converted as a double, then truncated toward zero.
    if (n.shape == Number::Shape::unsettled) return;
    if (n.shape == Number::Shape::zero) want = 0;
    if (n.shape == Number::Shape::value) {
      double value = std::trunc(std::strtod(n.c_form.c_str(), nullptr));
      if (value >= -2147483648.0 && value <= 2147483647.0) want = static_cast<std::int32_t>(value);
    }
  } else {
    // An optional leading sign and digits, exactly; a sign anywhere else is misplaced.
    std::size_t start = !s.empty() && is_sign(s[0]) ? 1 : 0;
    for (std::size_t i = start; i < s.size(); ++i)
      if (!is_digit(s[i])) return got ? finding("an integer with a misplaced sign was converted", s) : void();
    long long magnitude = 0;
    bool beyond = false;
    for (std::size_t i = start; i < s.size() && !beyond; ++i) {
      magnitude = magnitude * 10 + (s[i] - '0');
      beyond = magnitude > 2147483648LL;
    }
    long long value = start == 1 && s[0] == '-' ? -magnitude : magnitude;
    if (!beyond && value >= -2147483648LL && value <= 2147483647LL) want = static_cast<std::int32_t>(value);
  }
  if (got != want) finding("integer differs from its digits", s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Mostly digits, so that long significands and exponents come often.
  static const char alphabet[] = "0123456789012345678901234567890123456789+-+-..eEdDqQ";
  std::string number;
  for (std::size_t i = 0; i < size && i < 400; ++i) number += alphabet[data[i] % (sizeof alphabet - 1)];
  // The reader hands over at most one period and one exponent letter.
  int periods = 0, letters = 0;
  for (char c : number) periods += c == '.', letters += is_letter(c);
  if (periods > 1 || letters > 1) return 0;
  Number n = analyse(number);
  check_reals(number, n);
  check_integer(number, n);
  return 0;
}
