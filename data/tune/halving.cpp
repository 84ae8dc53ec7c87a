/*
 * Works out from the stored results which trials of a successive halving search must run next, or
 * which trial it chooses. search_state goes through the rounds again from the first budget, stops
 * at the first one that lacks a result, and otherwise ranks the settings and keeps the best for
 * the next. Settings and trials count from 1, so trial t is at last[t - 1].
 */
#include "data/tune/halving.h"

#include <algorithm>

namespace data::tune {
namespace {

// The mean over a setting's starts of their best validation errors, in
// start order.
double mean_error(const SearchSpace& space, const SearchState& state, std::size_t setting) {
  // Every start needs a result here, which holds because ranking begins only once to_run is empty.
  double sum = 0.0;
  for (std::size_t t : trials_of_setting(space, setting)) sum += state.last[t - 1]->best.error;
  return sum / static_cast<double>(space.starts);
}

// The settings from best to worst.
void rank(const SearchSpace& space, const SearchState& state, std::vector<std::size_t>& settings) {
  std::vector<std::pair<double, std::size_t>> keyed;
  for (std::size_t s : settings) keyed.emplace_back(mean_error(space, state, s), s);
  // A mean that is not a number is worse than every other.
  std::ranges::sort(keyed, [](const auto& a, const auto& b) {
    // Only NaN differs from itself. Without this case the comparison would be no strict weak
    // ordering, which the sort requires.
    const bool a_nan = a.first != a.first, b_nan = b.first != b.first;
    if (a_nan != b_nan) return b_nan;
    if (!a_nan && a.first != b.first) return a.first < b.first;
    return a.second < b.second;
  });
  for (std::size_t i = 0; i < keyed.size(); ++i) settings[i] = keyed[i].second;
}

}  // namespace

SearchState search_state(const SearchSpace& space, const Results& results) {
  SearchState state;
  state.last.assign(space.trials(), nullptr);
  std::vector<std::size_t> alive(space.settings());
  for (std::size_t s = 0; s < alive.size(); ++s) alive[s] = s + 1;
  for (std::size_t r = 0; r < space.budgets.size(); ++r) {
    const std::int32_t budget = space.budgets[r];
    const bool last_round = r + 1 == space.budgets.size();
    state.round = r;
    state.finished_in_round = 0;
    // With 9 settings of 3 starts and 3 settings alive, the 18 trials left behind count as
    // finished.
    state.finished_trials = space.trials() - alive.size() * space.starts;
    for (std::size_t s : alive) {
      for (std::size_t t : trials_of_setting(space, s)) {
        const TrialResult* before = state.last[t - 1];
        if (before && before->end != TrialEnd::budget) {
          ++state.finished_in_round;
          ++state.finished_trials;
          continue;
        }
        auto found = results.find({t, budget});
        if (found == results.end()) {
          state.to_run.push_back(t);
        } else {
          // Points into `results`, which must outlive the state.
          state.last[t - 1] = &found->second;
          ++state.finished_in_round;
          if (last_round || found->second.end != TrialEnd::budget) ++state.finished_trials;
        }
      }
    }
    if (!state.to_run.empty()) return state;
    rank(space, state, alive);
    if (last_round) break;
    // Rounds up, so 10 settings with factor 3 leave 4.
    alive.resize((alive.size() + space.factor - 1) / space.factor);
    std::ranges::sort(alive);
  }
  state.complete = true;
  const std::vector<std::size_t> best = trials_of_setting(space, alive.front());
  state.chosen = best.front();
  for (std::size_t t : best) {
    const double e = state.last[t - 1]->best.error, c = state.last[state.chosen - 1]->best.error;
    // The strict comparison leaves a tie to the earlier start.
    if (e < c) state.chosen = t;
  }
  return state;
}

}  // namespace data::tune
