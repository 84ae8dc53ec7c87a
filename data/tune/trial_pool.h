#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "data/tune/trial_run.h"
#include "network/instruction_sets.h"

namespace data::tune {

// A trial to run, with its number and how long it is likely to take beside
// the others (its weights), so that the longest start first.
struct PoolTask {
  std::size_t trial = 0;
  TrialRun run;
  double cost = 0.0;
};

// Runs the tasks on `threads` threads at once (fewer where the system gives
// fewer, the calling thread alone where it gives none), one trial to a thread, and
// hands each result to `done` on the calling thread as it comes, one at a
// time. Once `done` gives false no further trial is begun; the trials under
// way are finished and handed on. The results never depend on the threads:
// each trial is one run of its own.
void run_pool(const std::vector<PoolTask>& tasks, std::size_t threads, const network::KernelRegistry& kernels,
              const std::function<bool(TrialResult)>& done);

}  // namespace data::tune
