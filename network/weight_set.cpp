/*
 * Sizes the four weight stores from a network shape, and counts their floats without allocating
 * them.
 */
#include "network/weight_set.h"

namespace network {

WeightSet::WeightSet(NetworkShape shape)
    : input_to_hidden_({shape.hidden, shape.inputs}),
      hidden_to_output_({shape.outputs, shape.hidden}),
      u1_({shape.hidden}),
      u2_({shape.outputs}) {}

std::optional<std::size_t> WeightSet::float_count(NetworkShape shape) {
  // For 30 inputs, 20 hidden and 10 output neurons: 600 + 200 + 20 + 10 = 830.
  return total_count({ShapedTable<2>::value_count({shape.hidden, shape.inputs}),
                      ShapedTable<2>::value_count({shape.outputs, shape.hidden}),
                      ShapedTable<1>::value_count({shape.hidden}), ShapedTable<1>::value_count({shape.outputs})});
}

}  // namespace network
