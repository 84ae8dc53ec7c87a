#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "network/instruction_sets.h"
#include "network/network_shape.h"
#include "network/shaped_table.h"
#include "network/weight_set.h"
#include "predict/dataset_table.h"

namespace predict {

// The working stores of the forward computation: h(d,k), the output of
// every hidden neuron, and o(d,j), the output of every output neuron, for
// every dataset; single precision, starting at zero.
class NetworkOutputs {
 public:
  NetworkOutputs() = default;
  NetworkOutputs(std::int32_t dataset_count, network::NetworkShape shape);

  // Values the stores of these counts hold; no value when the count overflows.
  static std::optional<std::size_t> float_count(std::int32_t dataset_count, network::NetworkShape shape);

  std::size_t datasets() const { return outputs_.extent(0); }
  std::size_t outputs_per_dataset() const { return outputs_.extent(1); }
  std::span<float> hidden_outputs(std::size_t d) { return hidden_outputs_.row(d); }
  std::span<float> outputs(std::size_t d) { return outputs_.row(d); }
  std::span<const float> outputs(std::size_t d) const { return outputs_.row(d); }

 private:
  network::ShapedTable<2> hidden_outputs_;
  network::ShapedTable<2> outputs_;
};

// Every dataset once through the network, in dataset order, by the forward
// computation that the training program's sweep uses, on the instruction set
// of `kernels` (the same bits on every set).
void compute_outputs(const network::WeightSet& weights, const DatasetTable& datasets, NetworkOutputs& outputs,
                     const network::KernelRegistry& kernels = network::KernelRegistry());

}  // namespace predict
