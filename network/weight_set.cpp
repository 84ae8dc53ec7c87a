#include "network/weight_set.h"

#include "record_io/checked_size.h"

namespace network {

using record_io::checked_product;
using record_io::checked_sum;
using record_io::count_or_zero;

WeightSet::WeightSet(NetworkShape shape)
    : inputs_(count_or_zero(shape.inputs)),
      hidden_(count_or_zero(shape.hidden)),
      outputs_(count_or_zero(shape.outputs)),
      input_to_hidden_(inputs_ * hidden_),
      hidden_to_output_(hidden_ * outputs_),
      u1_(hidden_),
      u2_(outputs_) {}

std::optional<std::size_t> WeightSet::float_count(NetworkShape shape) {
  std::size_t inputs = count_or_zero(shape.inputs);
  std::size_t hidden = count_or_zero(shape.hidden);
  std::size_t outputs = count_or_zero(shape.outputs);
  return checked_sum(checked_sum(checked_product(inputs, hidden), checked_product(hidden, outputs)),
                     checked_sum(hidden, outputs));
}

}  // namespace network
