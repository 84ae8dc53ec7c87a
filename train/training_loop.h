#pragma once

#include <cstddef>

#include "train/training_stores.h"

namespace quendar {

struct TrainingSettings;

// Sweep after sweep until a sweep's sumerror is not greater than the Error
// Tolerance, with the periodic error-log records and progress reports. There
// is no limit on the number of sweeps.
void train_until_converged(const TrainingSettings& settings, TrainingStores& stores);

// One sweep up to its halved sumerror: every pattern in file order presented
// and, unless an output error is not a number, followed by its own weight
// change. The loop above adds the error log, the stop rule and the progress
// report.
void sweep(const TrainingSettings& settings, TrainingStores& stores);

// The parts of a sweep, in the order they run.
void count_sweep(TrainingState& state);
void present_pattern(const network::WeightSet& weights, const PatternSet& patterns, std::size_t p,
                     TrainingState& state);
bool output_errors_are_numbers(const TrainingState& state, std::size_t p, std::size_t outputs);
void change_output_layer(const TrainingSettings& settings, std::size_t p, TrainingStores& stores);
void change_hidden_layer(const TrainingSettings& settings, std::size_t p, TrainingStores& stores);
void halve_sumerror(TrainingState& state);
void keep_error_log(TrainingState& state);
bool has_converged(const TrainingState& state, double error_tolerance);
void report_progress(TrainingState& state, double error_tolerance);
void reset_sumerror(TrainingState& state);

}  // namespace quendar
