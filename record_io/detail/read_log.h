#pragma once

#include <vector>

#include "record_io/detail/run_time_error.h"
#include "record_io/checker_reads.h"

namespace record_io::detail {

// The journal of the check in progress, or null: the programs keep none.
std::vector<InspectedRead>*& active_read_log();

StatementFailure failure_of(const RunTimeError& error);

}  // namespace record_io::detail
