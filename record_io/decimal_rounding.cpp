#include "record_io/decimal_rounding.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace record_io {
namespace {

// 5^r for the r where 5^r can divide a 53-bit significand.
constexpr int max_power_of_five = 22;
constexpr std::uint64_t power_of_five(int r) {
  std::uint64_t p = 1;
  for (int i = 0; i < r; ++i) p *= 5;
  return p;
}

// std::to_chars rounds exactly but breaks ties to even; a halfway value is
// replaced by the next double above it. With |v| = m * 2^e (m odd) the ulp
// of v is at most 2^e, which is below the spacing 10^-places of the rounding
// boundaries (2^e = 2^-(places+1) < 10^-places, or 2^(r-1) < 10^r), so the
// next double lies strictly between the tie and the next halfway point and
// rounds correctly to the neighbour away from zero.
double away_from_tie(double magnitude) {
  return std::nextafter(magnitude, std::numeric_limits<double>::infinity());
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

int fixed_digits(char* text, double magnitude, int places) {
  if (is_halfway(magnitude, places)) magnitude = away_from_tie(magnitude);
  const auto result = std::to_chars(text, text + fixed_digits_capacity, magnitude,
                                    std::chars_format::fixed, places);
  return static_cast<int>(result.ptr - text);
}

namespace {

// to_chars in scientific form with count significant digits:
// "d.ddde+xx" (or "de+xx" for one digit). Returns the exponent.
int scientific_digits(char* digits, double magnitude, int count) {
  char text[max_significant_digits + 16];
  const auto result = std::to_chars(text, text + sizeof text, magnitude,
                                    std::chars_format::scientific, count - 1);
  digits[0] = text[0];
  if (count > 1) std::memcpy(digits + 1, text + 2, static_cast<std::size_t>(count - 1));
  const char* p = text + (count > 1 ? count + 1 : 1) + 1;  // past the 'e'
  const bool negative = *p++ == '-';
  int exponent = 0;
  for (; p < result.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  return negative ? -exponent : exponent;
}

}  // namespace

int significant_digits(char* digits, double magnitude, int count) {
  // Let 10^x <= v < 10^(x+1); rounding to count digits happens at
  // q = count-1-x places. to_chars reports X = x, or X = x+1 when rounding
  // carried into a new digit (the digits are then 100...0). The tie test
  // uses q' = count-1-X:
  // - X = x: q' = q is the rounding position itself, so a tie is caught and
  //   redone away from zero (a carry out of that redo is reported by to_chars
  //   with its own exponent, which is the right result).
  // - X = x+1: v cannot be halfway at q' = q-1, since such a value ends at
  //   place q and rounding at q would leave it unchanged, without a carry.
  //   No redo happens and none is needed: if v was halfway at q, its two
  //   neighbours are 99...9 (odd) and 100...0, and ties-to-even already
  //   chose 100...0, the neighbour away from zero.
  int exponent = scientific_digits(digits, magnitude, count);
  if (is_halfway(magnitude, count - 1 - exponent)) {
    exponent = scientific_digits(digits, away_from_tie(magnitude), count);
  }
  return exponent;
}

}  // namespace record_io
