#pragma once

#include <span>

#include "network/instruction_sets.h"
#include "network/weight_set.h"

namespace network {

// The outputs of the network for one pattern's input values, neuron by
// neuron in ascending order. Each working sum is a single-precision store,
// rounded after every term: the products and the bias weight are added in
// double precision and the sum stored in single precision; each neuron's
// output is the logistic of its net input, stored in single precision.
// `inputs` holds one value per input neuron, `hidden_outputs` receives one per
// hidden neuron and `outputs` one per output neuron.
void forward_pass(const WeightSet& weights, std::span<const float> inputs, std::span<float> hidden_outputs,
                  std::span<float> outputs);

// The same computation, bit for bit, by the layer kernel of the instruction
// set `kernels` holds: the forward computation of the fast training sweep.
void forward_pass(const KernelRegistry& kernels, const WeightSet& weights, std::span<const float> inputs,
                  std::span<float> hidden_outputs, std::span<float> outputs);

}  // namespace network
