#pragma once

#include <charconv>
#include <string>
#include <type_traits>

namespace qvdata {

// The shortest decimal text that reads back as exactly this value in its
// own precision (a single's as a single, a double's as a double).
template <class Real>
  requires std::is_floating_point_v<Real>
std::string shortest(Real value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace qvdata
