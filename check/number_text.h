#pragma once

#include <charconv>
#include <cstdio>
#include <string>

namespace qvcheck {

// The shortest decimal text that reads back as exactly this value.
inline std::string shortest(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

inline std::string shortest(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace qvcheck

namespace qvcheck {

// Three significant digits, for a quantity derived for the reader.
inline std::string approximately(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3g", value);
  return buffer;
}

}  // namespace qvcheck
