#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace train {

// The exit status of a run that the sweep limit ended: a status of its own,
// no error's and no interrupt's.
constexpr int sweep_limit_status = 4;

// The largest limit: the sweeps an iteration count reaches before it wraps.
constexpr std::int32_t largest_sweep_limit = std::numeric_limits<std::int32_t>::max();

// The sweep limit QV_SWEEP_LIMIT of a run, read once: N (digits only, 1 to
// `largest_sweep_limit`) ends the run after sweep N unless it has converged
// by then; unset or empty is no limit. Any other value is named as ignored
// through the reports' error stream, as `program`'s, and is no limit.
std::optional<std::int32_t> read_sweep_limit(std::string_view program);

}  // namespace train
