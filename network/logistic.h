#pragma once

#include <cmath>

namespace network {
// Internal linkage, as the rounding rule's (network/precision.h).
namespace {

// The activation of every hidden and output neuron, formed in this order:
// negate, exponential, add 1, divide 1 by the sum. An overflowing
// exponential gives +infinity quietly, so a very negative net input gives 0.
inline double logistic(double net_input) { return 1.0 / (1.0 + std::exp(-1.0 * net_input)); }

}  // namespace
}  // namespace network
