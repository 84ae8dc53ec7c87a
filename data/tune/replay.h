#pragma once

#include <iosfwd>

#include "data/tune/search_directory.h"
#include "data/tune/search_space.h"
#include "data/tune/tune_request.h"
#include "data/tune/tune_rows.h"

namespace data::tune {

// `qvdata tune --replay NAME TRIAL DIR`: makes the new directory DIR and
// writes into it what Quendar needs to run the trial again: its start
// weights as FinalWeights.dat, trial.Pat (exactly the rows it trained on,
// in its order), trial.Par (its Eta, Alpha, hidden count, pattern count and
// Error Tolerance), best.wts (its best weights) and replay.sh, which runs
// Quendar to the best sweep with QV_SWEEP_LIMIT and compares the weights it
// writes with best.wts byte for byte. Nothing is written outside DIR.
int replay_trial(const TuneRequest& request, const SearchSpace& space, const TuneRows& rows, SearchDirectory& directory,
                 std::ostream& out, std::ostream& errors);

}  // namespace data::tune
