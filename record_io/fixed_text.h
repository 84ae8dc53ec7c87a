#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

namespace record_io {

// A text of exactly N characters, blank-padded, as the programs store file
// names, remarks and labels. It starts all blank.
template <std::size_t N>
struct FixedText {
  std::array<char, N> chars = blanks();

  FixedText() = default;
  // The first N characters of `text`, padded with blanks.
  explicit FixedText(std::string_view text) {
    std::size_t n = std::min(text.size(), N);
    std::copy_n(text.data(), n, chars.begin());
  }

  std::string_view view() const { return {chars.data(), N}; }
  // Without its trailing blanks (for messages in tests and diagnostics).
  std::string_view trimmed() const {
    std::string_view v = view();
    std::size_t end = v.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : v.substr(0, end + 1);
  }
  bool operator==(const FixedText&) const = default;

 private:
  static constexpr std::array<char, N> blanks() {
    std::array<char, N> a{};
    a.fill(' ');
    return a;
  }
};

}  // namespace record_io
