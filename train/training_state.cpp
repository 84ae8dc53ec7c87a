#include "train/training_state.h"

#include "network/weight_set.h"
#include "record_io/checked_size.h"

namespace quendar {

using record_io::checked_product;
using record_io::checked_sum;
using record_io::count_or_zero;

TrainingState::TrainingState(std::int32_t patterns, network::NetworkShape shape)
    : hidden_(count_or_zero(shape.hidden)),
      outputs_(count_or_zero(shape.outputs)),
      h_(count_or_zero(patterns) * hidden_),
      o_(count_or_zero(patterns) * outputs_),
      e_(count_or_zero(patterns) * outputs_),
      d2_(count_or_zero(patterns) * outputs_),
      d1_(count_or_zero(patterns) * hidden_) {}

std::optional<std::size_t> TrainingState::float_count(std::int32_t patterns,
                                                      network::NetworkShape shape) {
  std::size_t p = count_or_zero(patterns);
  // h and d1 per hidden neuron; o, e and d2 per output neuron.
  std::optional<std::size_t> per_pattern =
      checked_sum(checked_product(count_or_zero(shape.hidden), std::size_t{2}),
                  checked_product(count_or_zero(shape.outputs), std::size_t{3}));
  return checked_product(p, per_pattern);
}

PreviousChanges::PreviousChanges(std::int32_t patterns, network::NetworkShape shape)
    : inputs_(count_or_zero(shape.inputs)),
      hidden_(count_or_zero(shape.hidden)),
      outputs_(count_or_zero(shape.outputs)),
      dw_(count_or_zero(patterns) * hidden_ * inputs_),
      dv_(count_or_zero(patterns) * hidden_ * outputs_),
      du1_(count_or_zero(patterns) * hidden_),
      du2_(count_or_zero(patterns) * outputs_) {}

std::optional<std::size_t> PreviousChanges::float_count(std::int32_t patterns,
                                                        network::NetworkShape shape) {
  // One change per weight of the network, for every pattern.
  return checked_product(count_or_zero(patterns), network::WeightSet::float_count(shape));
}

}  // namespace quendar
