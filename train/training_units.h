#pragma once

#include "record_io/console.h"

namespace train {

// The numbered units of a training run.
inline constexpr int parameter_unit = 1;
inline constexpr int pattern_unit = 2;
inline constexpr int report_unit = 4;
using record_io::console_input;
using record_io::console_output;
inline constexpr int error_log_unit = 7;
inline constexpr int weight_unit = 8;
// The weights of a stopped run, written to a new file of their own.
inline constexpr int stopped_weights_unit = 9;

}  // namespace train
