#pragma once

#include <cstddef>
#include <cstdint>

#include "network/network_shape.h"
#include "network/weight_set.h"

namespace data::tune {

// The seed of the programs' generator for start k: 809985, the programs' own,
// for start 1; for start k of 2 or more the low 32 bits of draw k - 1 of
// SplitMix64 from the state 809985 (so every start has a seed of its own,
// far from the others').
std::uint32_t start_seed(std::size_t start);

// The weights of start k of a network of `shape`, as Quendar draws them
// from that seed (sign and magnitude from two draws, in its order), before
// they are written to the weight file.
network::WeightSet drawn_start(network::NetworkShape shape, std::size_t start);

}  // namespace data::tune
