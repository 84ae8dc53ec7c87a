#include "network/forward_pass.h"

#include "network/logistic.h"

namespace network {

void forward_pass(const WeightSet& weights, std::span<const float> inputs,
                  std::span<float> hidden_outputs, std::span<float> outputs) {
  for (std::size_t k = 0; k < weights.hidden(); ++k) {
    float net_input = 0.0f;
    for (std::size_t i = 0; i < weights.inputs(); ++i)
      net_input = static_cast<float>(static_cast<double>(inputs[i]) * weights.w(i, k) +
                                     static_cast<double>(net_input));
    net_input = static_cast<float>(static_cast<double>(net_input) + weights.u1(k));
    hidden_outputs[k] = static_cast<float>(logistic(net_input));
  }
  for (std::size_t j = 0; j < weights.outputs(); ++j) {
    float net_input = 0.0f;
    for (std::size_t k = 0; k < weights.hidden(); ++k)
      net_input = static_cast<float>(static_cast<double>(hidden_outputs[k]) * weights.v(k, j) +
                                     static_cast<double>(net_input));
    net_input = static_cast<float>(static_cast<double>(net_input) + weights.u2(j));
    outputs[j] = static_cast<float>(logistic(net_input));
  }
}

}  // namespace network
