/*
 * Takes one pattern through the hidden layer and then the output layer, by plain scalar loops or
 * by a kernel from the registry; hidden_outputs must be complete before the second layer, which
 * reads it as its input.
 */
#include "network/forward_pass.h"

#include "network/logistic.h"
#include "network/precision.h"

namespace network {

void forward_pass(const WeightSet& weights, std::span<const float> inputs, std::span<float> hidden_outputs,
                  std::span<float> outputs) {
  for (std::size_t k = 0; k < weights.hidden(); ++k) {
    float net_input = 0.0f;
    for (std::size_t i = 0; i < weights.inputs(); ++i)
      net_input = stored(wide(inputs[i]) * wide(weights.w(i, k)) + wide(net_input));
    // The bias goes in last: every addition rounds, so another order could change the final bits.
    // With no inputs the net input is the bias alone, and a bias of 0 gives 0.5.
    net_input = stored(wide(net_input) + wide(weights.u1(k)));
    hidden_outputs[k] = stored(logistic(wide(net_input)));
  }
  for (std::size_t j = 0; j < weights.outputs(); ++j) {
    float net_input = 0.0f;
    for (std::size_t k = 0; k < weights.hidden(); ++k)
      net_input = stored(wide(hidden_outputs[k]) * wide(weights.v(k, j)) + wide(net_input));
    net_input = stored(wide(net_input) + wide(weights.u2(j)));
    outputs[j] = stored(logistic(wide(net_input)));
  }
}

void forward_pass(const KernelRegistry& kernels, const WeightSet& weights, std::span<const float> inputs,
                  std::span<float> hidden_outputs, std::span<float> outputs) {
  // The extents come from 32-bit counts, so these casts lose nothing; the shape serves only to
  // choose the kernel.
  const NetworkShape shape{static_cast<std::int32_t>(weights.inputs()), static_cast<std::int32_t>(weights.hidden()),
                           static_cast<std::int32_t>(weights.outputs())};
  const LayerOutputs layer = kernels.layer_outputs(shape);
  // The kernel signature wants these counters; their values are dropped on return.
  std::uint64_t fallbacks[2] = {0, 0};
  layer(weights.input_to_hidden().data(), weights.inputs(), inputs.data(), weights.u1_weights().data(), 0,
        weights.hidden(), hidden_outputs.data(), fallbacks);
  layer(weights.hidden_to_output().data(), weights.hidden(), hidden_outputs.data(), weights.u2_weights().data(), 0,
        weights.outputs(), outputs.data(), fallbacks);
}

}  // namespace network
