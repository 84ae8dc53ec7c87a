#pragma once

#include <string>
#include <vector>

#include "data/tune/halving.h"
#include "data/tune/search_space.h"

namespace data::tune {

enum class TableFormat { text, tsv };

// NAME.tune: one row per trial, in trial order: its number, setting and
// start, the budget of its last run, the sweeps it made, the sweep of its
// best weights, the validation error there (for classes the accuracy, for
// numeric targets each target's rmse in the table's units), the training
// sumerror of that sweep, how its run ended, and a '*' for the chosen
// trial. Aligned columns, or tab-separated lines; nothing in it depends on
// time. `targets` names the numeric targets (none with classes).
std::string tune_table(const SearchSpace& space, const SearchState& state, bool classes,
                       const std::vector<std::string>& targets, TableFormat format);

// NAME.tune.curves: every trial's validation error at every checkpoint of
// its last run, a block per trial (two empty lines apart, as gnuplot's
// `index` takes them) of "trial sweep error" lines.
std::string tune_curves(const SearchState& state);

// NAME.tune.times: the seconds of each trial's last run, "trial seconds".
std::string tune_times(const SearchState& state);

}  // namespace data::tune
