#pragma once

// Shapes of the tests that need a team of threads, built from the team-size
// threshold so that they keep a team wherever the threshold moves, and the
// reason a run of one gets no team on this machine.

#include <cstddef>
#include <optional>
#include <string>

#include "network/network_shape.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/sweep_kernels.h"
#include "train/fast_sweep/team_size.h"

namespace train_test {

// The network of `hidden` hidden and `outputs` output neurons with the
// fewest inputs whose patterns are split among a team: inputs plus outputs,
// times hidden neurons, is the threshold or the least above it (or no
// inputs, where the outputs alone reach it).
inline network::NetworkShape smallest_team_shape(int hidden, int outputs) {
  const std::size_t layer = static_cast<std::size_t>(hidden);
  const int feeding = static_cast<int>((train::fast_sweep::fewest_weights_for_a_team + layer - 1) / layer);
  return {feeding > outputs ? feeding - outputs : 0, hidden, outputs};
}

// Why a run of `shape` that fits its team to the machine trains on one
// thread here; none where it can have a team.
inline std::optional<std::string> why_no_team(network::NetworkShape shape) {
  namespace fast = train::fast_sweep;
  const auto count = [](int n) { return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0}; };
  const std::size_t weights = (count(shape.inputs) + count(shape.outputs)) * count(shape.hidden);
  if (weights < fast::fewest_weights_for_a_team)
    return "a pattern of " + std::to_string(weights) + " weights lies below the team-size threshold of " +
           std::to_string(fast::fewest_weights_for_a_team);
  if (fast::team_limit(shape) < 2)
    return std::to_string(shape.hidden) + " hidden neurons are one range of " + std::to_string(fast::tile_neurons) +
           ", which one thread takes";
  const std::size_t cpus = fast::usable_cpus();
  if (cpus < 2)
    return "this process may use " + std::to_string(cpus) + " CPU (its affinity and its control groups' quota)";
  return std::nullopt;
}

}  // namespace train_test
