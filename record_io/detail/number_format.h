#pragma once

#include <cstddef>
#include <cstdint>

namespace record_io::detail {

// Number conversions for output. Each writes exactly `w` characters into the
// caller's buffer `out` (which holds at least `w` characters) and nothing
// else. Reals are converted from their exact binary value (a single is
// widened to double first, which is exact); they are rounded to nearest, and
// a value exactly halfway rounds away from zero. The conversions never depend
// on the locale.

// Iw: right-justified digits, a minus sign when negative; w asterisks when
// the text needs more than w columns.
void put_integer(char* out, int w, std::int32_t value);

// Fw.d: fixed point with d digits after the point.
void put_fixed(char* out, int w, int d, double value);

// Ew.d without scale factor: 0.d1d2...dd, then E+xx, or +xxx/-xxx when the
// exponent has three digits.
void put_exponent(char* out, int w, int d, double value);

// The list-directed field of a single (15 columns) or a double (24 columns).
inline constexpr int list_single_width = 15;
inline constexpr int list_double_width = 24;
void put_list_single(char* out, float value);
void put_list_double(char* out, double value);

}  // namespace record_io::detail
