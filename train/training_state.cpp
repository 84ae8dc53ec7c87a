/*
 * Sizes the per-pattern stores of the training and counts the floats they take. Each count repeats
 * the dimensions its constructor uses, so a store added or reshaped in one must change in the
 * other.
 */
#include "train/training_state.h"

namespace train {

using network::ShapedTable;
using network::total_count;

TrainingState::TrainingState(std::int32_t patterns, network::NetworkShape shape)
    : h_({patterns, shape.hidden}),
      o_({patterns, shape.outputs}),
      e_({patterns, shape.outputs}),
      d2_({patterns, shape.outputs}),
      d1_({patterns, shape.hidden}) {}

std::optional<std::size_t> TrainingState::float_count(std::int32_t patterns, network::NetworkShape shape) {
  // h and d1 per hidden neuron; o, e and d2 per output neuron.
  std::optional<std::size_t> per_hidden = ShapedTable<2>::value_count({patterns, shape.hidden});
  std::optional<std::size_t> per_output = ShapedTable<2>::value_count({patterns, shape.outputs});
  // With 4 patterns, 3 hidden and 2 output neurons this is 2 * 12 + 3 * 8 = 48 floats.
  return total_count({per_hidden, per_hidden, per_output, per_output, per_output});
}

// The shape of dv_ puts outputs before hidden, the reverse of the argument order of dv(p, k, j),
// which swaps the two indices itself.
PreviousChanges::PreviousChanges(std::int32_t patterns, network::NetworkShape shape)
    : dw_({patterns, shape.hidden, shape.inputs}),
      dv_({patterns, shape.outputs, shape.hidden}),
      du1_({patterns, shape.hidden}),
      du2_({patterns, shape.outputs}) {}

std::optional<std::size_t> PreviousChanges::float_count(std::int32_t patterns, network::NetworkShape shape) {
  return total_count({ShapedTable<3>::value_count({patterns, shape.hidden, shape.inputs}),
                      ShapedTable<3>::value_count({patterns, shape.outputs, shape.hidden}),
                      ShapedTable<2>::value_count({patterns, shape.hidden}),
                      ShapedTable<2>::value_count({patterns, shape.outputs})});
}

}  // namespace train
