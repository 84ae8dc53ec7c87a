#pragma once

namespace quendar {

// The numbered units of a training run.
inline constexpr int parameter_unit = 1;
inline constexpr int pattern_unit = 2;
inline constexpr int report_unit = 4;
inline constexpr int console_input = 5;
inline constexpr int console_output = 6;
inline constexpr int error_log_unit = 7;
inline constexpr int weight_unit = 8;

}  // namespace quendar
