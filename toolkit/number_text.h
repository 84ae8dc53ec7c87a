#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <type_traits>

// How a message shows a number; the import writes its files' values with
// `shortest` too.
namespace toolkit {

// The shortest decimal text that reads back as exactly this value in its
// own precision (a single's as a single, a double's as a double).
template <class Real>
requires std::is_floating_point_v<Real> std::string shortest(Real value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// A value with this many significant digits.
inline std::string with_digits(double value, int digits) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*g", digits, value);
  return buffer;
}

// Three significant digits, for a quantity derived for the reader.
inline std::string approximately(double value) { return with_digits(value, 3); }

// Fifteen significant digits: a value derived from a table's numbers,
// without the noise of the arithmetic's last digit (the range from 4.3 to
// 7.7 is 3.4, not 3.4000000000000004).
inline std::string derived(double value) { return with_digits(value, 15); }

}  // namespace toolkit
