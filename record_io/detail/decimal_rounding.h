#pragma once

// Decimal digits of a double's exact binary value, rounded to nearest with a
// value exactly halfway rounded away from zero. The kernels write into the
// caller's buffer and never allocate.

#include <optional>
#include <string_view>

namespace record_io::detail {

// No double has more digits after the point than this (2^-1074 has 1074),
// so rounding to more places changes nothing: the rest are zeros.
inline constexpr int max_exact_places = 1074;

// No double has more significant digits than 767; rounding to more
// significant digits than this cap changes nothing.
inline constexpr int max_significant_digits = 800;

// Room fixed_digits needs: a carried digit, 309 integer digits, the point
// and the places.
inline constexpr int fixed_digits_capacity = 1 + 309 + 1 + max_exact_places + 16;

// True when `magnitude` (finite, >= 0) lies exactly halfway between two
// multiples of 10^-places (`places` may be negative: rounding to the left of
// the point).
bool is_halfway(double magnitude, int places);

// `magnitude` (finite, >= 0) rounded to `places` digits after the point
// (0 <= places <= max_exact_places) as "I...I.F...F", or "I...I" when places
// is 0; the integer part is "0" below one. The text lies in `buffer`, which
// holds fixed_digits_capacity characters.
std::string_view fixed_digits(char* buffer, double magnitude, int places);

// Writes the first `count` significant digits of `magnitude` (finite, > 0),
// rounded (1 <= count <= max_significant_digits), to digits[0..count) and
// returns the decimal exponent x of the rounded value d0.d1d2... * 10^x.
int significant_digits(char* digits, double magnitude, int count);

// The two ways the functions above get their digits; they take the first
// where it gives them. By integer arithmetic: where the magnitude scaled to
// the last digit kept is an exact product or quotient of 64-bit integers,
// and the digits kept fit in one (a single to up to 17 significant digits
// from about 10^-10 to 10^19, or to 12 places below 10^7, say); nothing
// otherwise. By to_chars and the halfway test: every value. Tests and
// fuzzers hold the one against the other.
std::optional<std::string_view> fixed_digits_by_integers(char* buffer, double magnitude, int places);
std::string_view fixed_digits_by_to_chars(char* buffer, double magnitude, int places);
std::optional<int> significant_digits_by_integers(char* digits, double magnitude, int count);
int significant_digits_by_to_chars(char* digits, double magnitude, int count);

}  // namespace record_io::detail
