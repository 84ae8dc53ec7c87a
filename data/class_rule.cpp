/*
 * Looks for the largest output only once all are known to be present.
 */
#include "data/class_rule.h"

#include <algorithm>

namespace data {

std::optional<std::size_t> predicted_class(std::span<const std::optional<double>> printed) {
  if (printed.empty() || std::any_of(printed.begin(), printed.end(), [](const std::optional<double>& o) { return !o; }))
    return std::nullopt;
  std::size_t best = 0;
  // Strictly greater, so an equal later output does not replace an earlier one: 1.2, 8.5, 8.5
  // gives 1.
  for (std::size_t j = 1; j < printed.size(); ++j)
    if (*printed[j] > *printed[best]) best = j;
  return best;
}

}  // namespace data
