/*
 * Sizes two tables by dataset count and layer width, then fills row d of each from dataset d
 * through the forward pass.
 */
#include "predict/network_outputs.h"

#include "network/forward_pass.h"

namespace predict {

NetworkOutputs::NetworkOutputs(std::int32_t dataset_count, network::NetworkShape shape)
    : hidden_outputs_({dataset_count, shape.hidden}), outputs_({dataset_count, shape.outputs}) {}

// Counts floats, not bytes: 10 datasets with 3 hidden neurons and 1 output neuron give 30 + 10 =
// 40.
std::optional<std::size_t> NetworkOutputs::float_count(std::int32_t dataset_count, network::NetworkShape shape) {
  return network::total_count({network::ShapedTable<2>::value_count({dataset_count, shape.hidden}),
                               network::ShapedTable<2>::value_count({dataset_count, shape.outputs})});
}

void compute_outputs(const network::WeightSet& weights, const DatasetTable& datasets, NetworkOutputs& outputs,
                     const network::KernelRegistry& kernels) {
  for (std::size_t d = 0; d < datasets.datasets(); ++d)
    network::forward_pass(kernels, weights, datasets.inputs(d), outputs.hidden_outputs(d), outputs.outputs(d));
}

}  // namespace predict
