#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace data {

// A row's class, by the one rule of the score and the predictions: the
// first class (in the order of the output neurons) among its largest
// outputs as Vosmerk prints them, ten times the output to three decimals;
// so outputs that print alike are a tie, which the first of them wins.
// Nothing when an output is not a number.
std::optional<std::size_t> predicted_class(std::span<const std::optional<double>> printed);

}  // namespace data
