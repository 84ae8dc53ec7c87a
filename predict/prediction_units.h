#pragma once

#include "record_io/console.h"

namespace predict {

// The numbered units of a prediction run.
inline constexpr int parameter_unit = 1;
inline constexpr int weight_unit = 2;
inline constexpr int dataset_unit = 3;
inline constexpr int results_unit = 4;
using record_io::console_input;
using record_io::console_output;

}  // namespace predict
