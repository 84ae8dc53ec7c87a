#pragma once

#include <iosfwd>

#include "data/tune/tune_request.h"

namespace data::tune {

// The exit status of a search that ended with trials unfinished (tasks that
// a cluster's scheduler killed, an sbatch refused after the first): their
// results are missing, those of the others are kept, and --resume goes on.
constexpr int unfinished_status = 4;

// `qvdata tune`: the search, its replay or a cluster's task, as the request
// asks. What it did to `out`, what is wrong to `errors`; the result is the
// exit status (0 done, 1 nothing written or nothing more, 2 a usage error,
// unfinished_status).
int tune(const TuneRequest& request, std::ostream& out, std::ostream& errors);

}  // namespace data::tune
