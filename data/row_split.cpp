/*
 * Orders row indices by the table or by a seeded shuffle, and splits them by walking that order
 * while each group's quota of test rows lasts.
 */
#include "data/row_split.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "data/row_order.h"

namespace data {

std::vector<std::size_t> training_order(std::size_t rows, std::optional<std::uint64_t> seed) {
  std::vector<std::size_t> order(rows);
  std::iota(order.begin(), order.end(), std::size_t{0});
  if (seed) {
    SplitMix64 generator(*seed);
    shuffle(order, generator);
  }
  return order;
}

RowSplit split_rows(const std::vector<std::size_t>& group, std::size_t groups, double fraction, std::uint64_t seed) {
  std::vector<std::size_t> held_out(groups, 0);
  for (std::size_t g : group) ++held_out[g];
  // Ten rows at 0.25 give round(2.5) = 3 held out; a single row gives min(.., 0) = 0. An empty
  // group is handled apart because n - 1 would wrap around.
  for (std::size_t& n : held_out)
    n = n == 0 ? 0 : std::min(static_cast<std::size_t>(std::round(fraction * static_cast<double>(n))), n - 1);
  RowSplit split;
  std::vector<bool> test(group.size(), false);
  for (std::size_t row : training_order(group.size(), seed)) {
    if (held_out[group[row]] > 0) {
      --held_out[group[row]];
      test[row] = true;
    } else {
      split.training.push_back(row);
    }
  }
  for (std::size_t row = 0; row < group.size(); ++row)
    if (test[row]) split.test.push_back(row);
  return split;
}

}  // namespace data
