#pragma once

#include <cstddef>
#include <optional>

namespace record_io {

// Ends the run with "insufficient virtual memory" (41) unless the machine's
// physical memory can hold `bytes`; no value means the size overflowed.
// Linux overcommits, so an allocation alone would not tell.
void require_memory(std::optional<std::size_t> bytes);

// Checked size arithmetic: no value once a step overflows; a count of zero
// or below counts as zero.
std::optional<std::size_t> checked_product(std::optional<std::size_t> a, std::optional<std::size_t> b);
std::optional<std::size_t> checked_sum(std::optional<std::size_t> a, std::optional<std::size_t> b);
std::size_t count_or_zero(int count);

}  // namespace record_io
