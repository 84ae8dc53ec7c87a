#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "data/tune/search_space.h"
#include "data/tune/validation.h"
#include "network/instruction_sets.h"
#include "network/weight_set.h"
#include "train/pattern_set.h"

namespace data::tune {

// Why a trial's run ended: no gain for a patience, its budget, the Error
// Tolerance reached, sumerror not a number (where Quendar ends with status 3).
enum class TrialEnd { patience, budget, converged, diverged };

// The validation error after a sweep; sweep 0 is the start.
struct CheckPoint {
  std::int32_t sweep = 0;
  double error = 0.0;
};

// One trial's run to one budget.
struct TrialResult {
  std::size_t trial = 0;
  std::int32_t budget = 0;
  TrialEnd end = TrialEnd::budget;
  std::int32_t sweeps = 0;      // the sweeps it made
  std::int32_t best_sweep = 0;  // of its best weights
  ValidationRows::Measure best;
  std::optional<double> sumerror;  // of the best sweep; none for the start
  std::vector<CheckPoint> curve;
  network::WeightSet best_weights;
  double seconds = 0.0;
};

// What a trial trains with: its rows and the settings of its run.
struct TrialRun {
  const train::PatternSet* patterns = nullptr;
  const ValidationRows* validation = nullptr;
  const network::WeightSet* start = nullptr;
  Setting setting;
  double error_tolerance = -1.0;
  std::int32_t budget = 0;
  std::int32_t patience = 0;
  std::int32_t checkpoint = 0;
};

// Trains one trial as one unbroken run of Quendar's on its rows, from its
// start with no previous changes, on one thread of the fast sweep (the
// bits of Quendar's own sweeps), and measures the validation error at the
// start, after every `checkpoint` sweeps, at the budget and at convergence.
// The run ends after `patience` sweeps without a lower error, at its budget,
// at convergence or divergence, and keeps its best weights (the first of
// equal errors) whatever ended it.
TrialResult run_trial(const TrialRun& run, const network::KernelRegistry& kernels);

}  // namespace data::tune
