#pragma once

#include <cstddef>
#include <optional>

namespace record_io {

// Checked size arithmetic: no value once a step overflows; a count of zero
// or below counts as zero.
std::optional<std::size_t> checked_product(std::optional<std::size_t> a, std::optional<std::size_t> b);
std::optional<std::size_t> checked_sum(std::optional<std::size_t> a, std::optional<std::size_t> b);
std::size_t count_or_zero(int count);

}  // namespace record_io
