#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace record_io::detail {

// Conversions of the characters of a free-form number (digits, signs, at
// most one period and at most one exponent letter E, D or Q in either case)
// to the value an item of each kind receives. Nothing means "input
// conversion error": a misplaced sign, or a value outside the item's range.
// A number that is only a sign or only a period is zero. Independent of
// the locale.

// An optional leading sign and decimal digits, converted exactly; a period
// or an exponent letter is not an integer at all.
std::optional<std::int32_t> parse_exact_integer(std::string_view number);

// The integer item rule: without period and exponent letter exactly, with
// them as a double value truncated toward zero, which must lie in the
// 32-bit range.
std::optional<std::int32_t> parse_integer(std::string_view number);

// The floating rule: an optional sign, digits with at most one period and
// an optional exponent, either a letter with an optionally signed integer
// or a sign with an integer (1.5-3 is 0.0015). The decimal value is rounded
// once, to the nearest value of the item's precision; a magnitude beyond
// the largest finite value is an error, one too small becomes zero.
std::optional<float> parse_single(std::string_view number);
std::optional<double> parse_double(std::string_view number);

}  // namespace record_io::detail
