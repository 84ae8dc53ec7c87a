#pragma once

#include "record_io/format.h"
#include "train/pattern_set.h"
#include "train/training_state.h"

namespace train {

struct TrainingSettings;

// One record of the error log: the iteration count and sumerror.
void write_error_log_record(const TrainingState& state);

// The console report every 25000 sweeps; the training goes on after it.
void write_progress_report(const TrainingState& state, double error_tolerance);

// The console banner right after convergence, naming the report file.
void write_completion_banner(const TrainingSettings& settings);

// A row of the target table: a target and the output of its presentation.
inline constexpr record_io::Format target_table_row{"(2X,F7.5,16X,F7.5)"};

// Every pattern's targets against the outputs of its presentation in the
// final sweep, one row per pattern and output neuron.
void write_target_table(const PatternSet& patterns, const TrainingState& state);

// The iteration count, the Error Tolerance, Eta and Alpha.
void write_run_summary(const TrainingSettings& settings, const TrainingState& state);

}  // namespace train
