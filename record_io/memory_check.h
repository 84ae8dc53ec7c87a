#pragma once

#include <cstddef>
#include <optional>

namespace record_io {

// Ends the run with "insufficient virtual memory" (41) unless the machine's
// physical memory can hold `bytes`; no value means the size overflowed.
// Linux overcommits, so an allocation alone would not tell.
void require_memory(std::optional<std::size_t> bytes);

// The memory that require_memory holds a run's stores against: physical
// memory, and no more than the kernel says is available now; no value when
// the machine does not tell.
std::optional<std::size_t> usable_memory();

}  // namespace record_io
