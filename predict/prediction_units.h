#pragma once

namespace predict {

// The numbered units of a prediction run.
inline constexpr int parameter_unit = 1;
inline constexpr int weight_unit = 2;
inline constexpr int dataset_unit = 3;
inline constexpr int results_unit = 4;
inline constexpr int console_input = 5;
inline constexpr int console_output = 6;

}  // namespace predict
