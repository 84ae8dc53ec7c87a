#pragma once

#include <cstddef>
#include <optional>

namespace record_io {

// Ends the run with "insufficient virtual memory" (41) unless the machine's
// physical memory can hold `bytes`; no value means the size overflowed.
// Linux overcommits, so an allocation alone would not tell.
void require_memory(std::optional<std::size_t> bytes);

}  // namespace record_io
