#pragma once

// How large a team a network's patterns pay for, and how many threads a
// run gets on a number of CPUs. Which CPUs the process has is
// machine_probes.h's; how the team that fits the machine moves within these
// bounds from sweep to sweep is team_policy.h's.

#include <cstddef>

#include "network/network_shape.h"

namespace train::fast_sweep {

// The team-size threshold: the fewest weights of a pattern (inputs plus
// outputs, times hidden neurons) that are split among a team of threads.
// Below it another thread costs more in synchronisation than it saves, and
// a network trains on one thread whatever the setting and the machine.
// README.md ("Threads") and man/Quendar.1 give the figure; a test holds
// them to it.
constexpr std::size_t fewest_weights_for_a_team = 12288;

// The most threads a network's patterns pay for: one below the team-size
// threshold, then one for every range of tile_neurons hidden neurons.
std::size_t team_limit(network::NetworkShape shape);

// Threads for a network on `cores` CPUs: the limit, no more than the cores.
// The team that fits the machine has at most this many, for the CPUs the
// process may use (machine_probes.h, usable_cpus), and starts from one.
std::size_t threads_for(network::NetworkShape shape, std::size_t cores);

// The fixed team of a threads setting of N (1 or more) on `cores` CPUs: the
// smallest of N, the cores and the network's limit.
std::size_t fixed_team(std::size_t threads, network::NetworkShape shape, std::size_t cores);

}  // namespace train::fast_sweep
