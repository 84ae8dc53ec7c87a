#include "record_io/detail/decimal_rounding.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <optional>

namespace record_io::detail {
namespace {

// A finite magnitude above zero as m * 2^e, m odd.
struct BinaryValue {
  std::uint64_t m;
  int e;
};

BinaryValue binary_value(double magnitude) {
  const auto bits = std::bit_cast<std::uint64_t>(magnitude);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t m = biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
  int e = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;
  const int trailing_zeros = std::countr_zero(m);
  return {m >> trailing_zeros, e + trailing_zeros};
}

constexpr std::uint64_t max_u64 = ~std::uint64_t{0};
constexpr int max_power_of_ten = 19;       // 10^19 < 2^64 < 10^20
constexpr int max_u64_power_of_five = 27;  // 5^27 < 2^64 < 5^28

template <std::uint64_t base, int last>
constexpr std::array<std::uint64_t, last + 1> powers() {
  std::array<std::uint64_t, last + 1> p{};
  p[0] = 1;
  for (std::size_t i = 1; i < p.size(); ++i) p[i] = p[i - 1] * base;
  return p;
}
constexpr auto powers_of_ten = powers<10, max_power_of_ten>();
constexpr auto powers_of_five = powers<5, max_u64_power_of_five>();

// 5^r for the r where 5^r can divide a 53-bit significand.
constexpr int max_power_of_five = 22;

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

// q + 1 when the remainder r of a division by `divisor` is at least half of
// it, else q: halves go up, away from zero for a magnitude.
std::uint64_t rounded_quotient(std::uint64_t q, std::uint64_t r, std::uint64_t divisor) {
  return r >= divisor - r ? q + 1 : q;
}

// v * 10^scale rounded to an integer, halves up, when integer arithmetic
// gives it exactly and it is below 2^64; nothing otherwise.
std::optional<std::uint64_t> rounded_scaled(BinaryValue v, int scale) {
  if (scale >= 0) {
    // m * 5^scale * 2^(e + scale).
    if (scale > max_u64_power_of_five) return std::nullopt;
    std::uint64_t product = 0;
    if (__builtin_mul_overflow(v.m, powers_of_five[static_cast<std::size_t>(scale)], &product)) return std::nullopt;
    const int shift = v.e + scale;
    if (shift >= 0) {
      if (shift >= 64 || product > max_u64 >> shift) return std::nullopt;
      return product << shift;
    }
    if (shift <= -64) return std::nullopt;
    const int k = -shift;
    return rounded_quotient(product >> k, product & ((std::uint64_t{1} << k) - 1), std::uint64_t{1} << k);
  }
  // m * 2^e / 10^-scale.
  if (-scale > max_power_of_ten) return std::nullopt;
  std::uint64_t divisor = powers_of_ten[static_cast<std::size_t>(-scale)];
  std::uint64_t dividend = v.m;
  if (v.e >= 0) {
    if (v.e >= 64 || dividend > max_u64 >> v.e) return std::nullopt;
    dividend <<= v.e;
  } else {
    if (-v.e >= 64 || divisor > max_u64 >> -v.e) return std::nullopt;
    divisor <<= -v.e;
  }
  return rounded_quotient(dividend / divisor, dividend % divisor, divisor);
}

// The decimal digits of `value`, at least `count` of them with leading
// zeros; returns the end.
char* put_decimal(char* out, std::uint64_t value, int count) {
  char reversed[20];
  int length = 0;
  do {
    reversed[length++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (; length < count; --count) *out++ = '0';
  while (length > 0) *out++ = reversed[--length];
  return out;
}

}  // namespace

bool is_halfway(double magnitude, int places) {
  // |v| = m * 2^e with m odd; v is halfway at q places iff 2 * v * 10^q is an
  // odd integer.
  if (magnitude == 0) return false;
  const auto [m, e] = binary_value(magnitude);
  // q >= 0: m * 5^q * 2^(e+q+1) is odd iff e == -(q+1).
  if (places >= 0) return e == -(places + 1);
  // q = -r < 0: m * 2^(e+1-r) / 5^r is odd iff e == r-1 and 5^r divides m.
  const int r = -places;
  if (r > max_power_of_five || e != r - 1) return false;
  return m % powers_of_five[static_cast<std::size_t>(r)] == 0;
}

// std::to_chars rounds exactly to nearest, but its choice at an exact tie is
// not the one wanted here. A halfway value has exactly one more digit than
// the rounding keeps, and that digit is a 5; so it is printed exactly with
// that digit, the 5 is dropped and the rest rounded up by one unit.

std::string_view fixed_digits(char* buffer, double magnitude, int places) {
  if (std::optional<std::string_view> text = fixed_digits_by_integers(buffer, magnitude, places)) return *text;
  return fixed_digits_by_to_chars(buffer, magnitude, places);
}

int significant_digits(char* digits, double magnitude, int count) {
  if (std::optional<int> exponent = significant_digits_by_integers(digits, magnitude, count)) return *exponent;
  return significant_digits_by_to_chars(digits, magnitude, count);
}

std::optional<std::string_view> fixed_digits_by_integers(char* buffer, double magnitude, int places) {
  if (places > max_power_of_ten) return std::nullopt;
  std::optional<std::uint64_t> scaled = magnitude == 0 ? 0 : rounded_scaled(binary_value(magnitude), places);
  if (!scaled) return std::nullopt;
  // The digits of the scaled value, at least one before the point, and
  // the last `places` of them moved one column right for the point.
  char* const text = buffer + 1;
  char* end = put_decimal(text, *scaled, places + 1);
  if (places > 0) {
    std::memmove(end - places + 1, end - places, static_cast<std::size_t>(places));
    end[-places] = '.';
    ++end;
  }
  return std::string_view(text, static_cast<std::size_t>(end - text));
}

std::optional<int> significant_digits_by_integers(char* digits, double magnitude, int count) {
  if (count > max_power_of_ten) return std::nullopt;
  const BinaryValue v = binary_value(magnitude);
  // 2^b <= magnitude < 2^(b+1), so the decimal exponent x of magnitude is
  // floor(b log10 2) or one more (315653 / 2^20 gives that floor for every
  // |b| up to 2620).
  const int b = static_cast<int>(std::bit_width(v.m)) - 1 + v.e;
  int exponent = (b * 315653) >> 20;
  const std::uint64_t limit = powers_of_ten[static_cast<std::size_t>(count)];
  std::optional<std::uint64_t> scaled = rounded_scaled(v, count - 1 - exponent);
  if (!scaled) {
    // Too fine a scaling for the integers; one place coarser holds the
    // digits if x is the larger exponent, which only more than 10^(count-1)
    // there shows.
    ++exponent;
    scaled = rounded_scaled(v, count - 1 - exponent);
    if (!scaled || *scaled <= limit / 10) return std::nullopt;
  }
  // Too many digits: x is one more, or the rounding carried into a new
  // digit (10^count), which rounding one place further left gives as
  // 10^(count-1) with the exponent one more.
  for (int carries = 0; *scaled >= limit; ++carries) {
    if (carries == 2) return std::nullopt;
    ++exponent;
    scaled = rounded_scaled(v, count - 1 - exponent);
    if (!scaled) return std::nullopt;
  }
  if (*scaled < limit / 10) return std::nullopt;
  put_decimal(digits, *scaled, count);
  return exponent;
}

std::string_view fixed_digits_by_to_chars(char* buffer, double magnitude, int places) {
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

int significant_digits_by_to_chars(char* digits, double magnitude, int count) {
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
