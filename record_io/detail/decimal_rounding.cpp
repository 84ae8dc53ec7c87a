#include "record_io/detail/decimal_rounding.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace record_io::detail {
namespace {

// 5^r for the r where 5^r can divide a 53-bit significand.
constexpr int max_power_of_five = 22;
constexpr std::uint64_t power_of_five(int r) {
  std::uint64_t p = 1;
  for (int i = 0; i < r; ++i) p *= 5;
  return p;
}

// Adds one unit in the last digit of text[0..length), which holds digits
// and at most one point. Returns true when the carry ran out of the first
// digit (the digits were all nines and are now all zeros).
bool add_one_in_last_digit(char* text, int length) {
  for (int i = length; i-- > 0;) {
    if (text[i] == '.') continue;
    if (text[i] != '9') {
      ++text[i];
      return false;
    }
    text[i] = '0';
  }
  return true;
}

// to_chars in scientific form with `count` significant digits, which are
// copied to digits[0..count). Returns the decimal exponent.
int scientific_digits(char* digits, double magnitude, int count) {
  char text[max_significant_digits + 16];  // d.ddd...e-xxx
  const auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, count - 1);
  digits[0] = text[0];
  if (count > 1) std::memcpy(digits + 1, text + 2, static_cast<std::size_t>(count - 1));
  const char* p = text + (count > 1 ? count + 1 : 1) + 1;  // past the 'e'
  const bool negative = *p++ == '-';
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  return negative ? -exponent : exponent;
}

}  // namespace

bool is_halfway(double magnitude, int places) {
  // |v| = m * 2^e with m odd; v is halfway at q places iff 2 * v * 10^q is an
  // odd integer.
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  int e = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;
  if (m == 0) return false;
  const int trailing_zeros = std::countr_zero(m);
  m >>= trailing_zeros;
  e += trailing_zeros;
  // q >= 0: m * 5^q * 2^(e+q+1) is odd iff e == -(q+1).
  if (places >= 0) return e == -(places + 1);
  // q = -r < 0: m * 2^(e+1-r) / 5^r is odd iff e == r-1 and 5^r divides m.
  const int r = -places;
  if (r > max_power_of_five || e != r - 1) return false;
  return m % power_of_five(r) == 0;
}

// std::to_chars rounds exactly to nearest, but its choice at an exact tie is
// not the one wanted here. A halfway value has exactly one more digit than
// the rounding keeps, and that digit is a 5; so it is printed exactly with
// that digit, the 5 is dropped and the rest rounded up by one unit.

std::string_view fixed_digits(char* buffer, double magnitude, int places) {
  char* text = buffer + 1;  // room for a digit carried out in front
  char* const end = buffer + fixed_digits_capacity;
  if (!is_halfway(magnitude, places)) {
    const auto result = std::to_chars(text, end, magnitude, std::chars_format::fixed, places);
    return {text, static_cast<std::size_t>(result.ptr - text)};
  }
  // places < max_exact_places here: a double has no digit beyond that place.
  const auto result = std::to_chars(text, end, magnitude, std::chars_format::fixed, places + 1);
  int length = static_cast<int>(result.ptr - text) - (places == 0 ? 2 : 1);  // drop [.]5
  if (add_one_in_last_digit(text, length)) {
    *--text = '1';
    ++length;
  }
  return {text, static_cast<std::size_t>(length)};
}

int significant_digits(char* digits, double magnitude, int count) {
  // Let 10^x <= v < 10^(x+1); rounding to count digits happens at
  // q = count-1-x places. to_chars reports X = x, or X = x+1 when its
  // rounding carried into a new digit (the digits are then 100...0). The
  // tie test uses q' = count-1-X:
  // - X = x: q' = q is the rounding position itself, so a tie is caught and
  //   redone away from zero below.
  // - X = x+1: the carry means to_chars took the upper neighbour 10^(x+1),
  //   which is the right result whether or not v was halfway. And v is not
  //   halfway at q' = q-1: such a value ends at place q, so rounding at q
  //   would leave it unchanged, without a carry. So nothing is redone.
  int exponent = scientific_digits(digits, magnitude, count);
  if (!is_halfway(magnitude, count - 1 - exponent)) return exponent;
  // Halfway, so exact with count+1 digits, the last a 5, and no carry: the
  // exponent stays.
  char exact[max_significant_digits + 1];
  scientific_digits(exact, magnitude, count + 1);
  std::memcpy(digits, exact, static_cast<std::size_t>(count));
  if (add_one_in_last_digit(digits, count)) {
    digits[0] = '1';  // 99...9 became 100...0
    ++exponent;
  }
  return exponent;
}

}  // namespace record_io::detail
