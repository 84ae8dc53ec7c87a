#pragma once

#include "record_io/checker_reads.h"
#include "record_io/detail/run_time_error.h"

namespace record_io::detail {

// The journal of the check in progress, or null: the programs keep none.
ReadJournal*& active_read_journal();

StatementFailure failure_of(const RunTimeError& error);

}  // namespace record_io::detail
