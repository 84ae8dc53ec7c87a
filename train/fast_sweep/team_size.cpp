#include "train/fast_sweep/team_size.h"

#include <algorithm>
#include <cstdint>

#include "train/fast_sweep/sweep_kernels.h"

namespace train::fast_sweep {
namespace {

std::size_t count_of(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

}  // namespace

std::size_t team_limit(network::NetworkShape shape) {
  std::size_t inputs = count_of(shape.inputs), hidden = count_of(shape.hidden), outputs = count_of(shape.outputs);
  if ((inputs + outputs) * hidden < fewest_weights_for_a_team) return 1;
  // Once a pattern pays for a team, a thread for each tile of the hidden
  // layer (a thread's range is whole tiles): a pattern costs its slowest
  // thread, and the fewer neurons the others have, the more of the memory's
  // bandwidth is left to it (256-256-32: 52.9k presentations a second on 15
  // threads against 44.0k on 8; 128-128-10: 112k on 8 against 62k on 2).
  return (hidden + tile_neurons - 1) / tile_neurons;
}

std::size_t threads_for(network::NetworkShape shape, std::size_t cores) {
  const std::size_t limit = team_limit(shape);
  return limit < cores ? limit : cores;
}

std::size_t fixed_team(std::size_t threads, network::NetworkShape shape, std::size_t cores) {
  return std::min({threads, cores, team_limit(shape)});
}

}  // namespace train::fast_sweep
