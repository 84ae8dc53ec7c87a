/*
 * Lays out inputs and targets as two flat stores, one row per pattern, and counts their floats
 * with overflow checks.
 */
#include "train/pattern_set.h"

#include "record_io/checked_size.h"

namespace train {

using record_io::checked_product;
using record_io::checked_sum;
using record_io::count_or_zero;

// The stores are sized from the counts, so the class must keep declaring the counts first.
PatternSet::PatternSet(std::int32_t patterns, network::NetworkShape shape)
    : patterns_(count_or_zero(patterns)),
      inputs_(count_or_zero(shape.inputs)),
      outputs_(count_or_zero(shape.outputs)),
      inputs_store_(patterns_ * inputs_),
      targets_store_(patterns_ * outputs_) {}

std::optional<std::size_t> PatternSet::float_count(std::int32_t patterns, network::NetworkShape shape) {
  std::size_t p = count_or_zero(patterns);
  // 4 patterns of 2 inputs and 1 output: 8 + 4 = 12.
  return checked_sum(checked_product(p, count_or_zero(shape.inputs)), checked_product(p, count_or_zero(shape.outputs)));
}

}  // namespace train
