#include "predict/network_outputs.h"

#include "network/forward_pass.h"
#include "record_io/checked_size.h"

namespace predict {

using record_io::checked_product;
using record_io::checked_sum;
using record_io::count_or_zero;

NetworkOutputs::NetworkOutputs(std::int32_t dataset_count, network::NetworkShape shape)
    : dataset_count_(count_or_zero(dataset_count)),
      hidden_count_(count_or_zero(shape.hidden)),
      output_count_(count_or_zero(shape.outputs)),
      hidden_outputs_(dataset_count_ * hidden_count_),
      outputs_(dataset_count_ * output_count_) {}

std::optional<std::size_t> NetworkOutputs::byte_count(std::int32_t dataset_count, network::NetworkShape shape) {
  std::size_t datasets = count_or_zero(dataset_count);
  std::optional<std::size_t> per_dataset = checked_sum(count_or_zero(shape.hidden), count_or_zero(shape.outputs));
  return checked_product(checked_product(datasets, per_dataset), sizeof(float));
}

void compute_outputs(const network::WeightSet& weights, const DatasetTable& datasets, NetworkOutputs& outputs) {
  for (std::size_t d = 0; d < datasets.size(); ++d)
    network::forward_pass(weights, datasets.inputs(d), outputs.hidden_outputs(d), outputs.outputs(d));
}

}  // namespace predict
