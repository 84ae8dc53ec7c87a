#pragma once

#include <cstddef>
#include <string_view>

namespace train::fast_sweep {

// The threads setting QV_THREADS of a run, read once: N (digits only, 1 or
// more) asks for a fixed team of N threads at most; unset, empty or 0 is the
// team that fits the machine (0 here). Any other value is named as ignored
// through the reports' error stream, as `program`'s, and gives 0.
std::size_t read_threads_setting(std::string_view program);

}  // namespace train::fast_sweep
