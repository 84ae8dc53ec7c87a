#include "train/sweep_limit.h"

#include <cstddef>

#include "record_io/environment_setting.h"

namespace train {

std::optional<std::int32_t> read_sweep_limit(std::string_view program) {
  return record_io::read_setting(program, "QV_SWEEP_LIMIT", [](std::string_view text) -> std::optional<std::int32_t> {
    // A count too large for a size is the largest size, above every limit.
    const std::optional<std::size_t> count = record_io::decimal_count(text);
    if (!count || *count < 1 || *count > static_cast<std::size_t>(largest_sweep_limit)) return std::nullopt;
    return static_cast<std::int32_t>(*count);
  });
}

}  // namespace train
