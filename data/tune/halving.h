#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "data/tune/search_space.h"
#include "data/tune/trial_run.h"

namespace data::tune {

// Every result a search has, by trial and budget.
using Results = std::map<std::pair<std::size_t, std::int32_t>, TrialResult>;

// Where a search stands, decided from its results alone, so that the
// outcome never depends on timing, on the order trials finish, or on how
// often the search was interrupted.
//
// Successive halving: every setting's starts run to the first budget; the
// settings with the lowest mean, over their starts, of their trials' best
// validation errors (ties to the lower number) go on to the next budget,
// one in `factor` of them (rounded up), and so on to the largest. A trial
// whose run ended before its budget (patience, convergence, divergence)
// keeps that result: a longer run would end the same way. The chosen
// network is the best start of the best setting at the largest budget.
struct SearchState {
  bool complete = false;
  // While not complete: the round under way and its trials without a result.
  std::size_t round = 0;
  std::vector<std::size_t> to_run;
  // Trials already finished or carried over in the round under way.
  std::size_t finished_in_round = 0;
  // Trials that train no more: those halving has left behind, those whose
  // run ended before its budget, and those through the largest budget.
  std::size_t finished_trials = 0;
  // Each trial's last result, in trial order (none for a trial not yet run).
  std::vector<const TrialResult*> last;
  // Once complete: the chosen trial.
  std::size_t chosen = 0;
};

SearchState search_state(const SearchSpace& space, const Results& results);

}  // namespace data::tune
