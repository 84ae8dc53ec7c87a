#pragma once

#include <cstddef>
#include <string>

namespace toolkit {

// "1 error", "2 errors", "3 classes": a word that ends in s takes "es".
inline std::string counted(std::size_t n, const std::string& word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : word.ends_with('s') ? "es" : "s");
}

}  // namespace toolkit
