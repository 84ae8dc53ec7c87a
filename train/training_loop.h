#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "network/instruction_sets.h"
#include "train/training_stores.h"

namespace train {

struct TrainingSettings;

// Sweep after sweep until a sweep's sumerror is not greater than the Error
// Tolerance, with the periodic error-log records and progress reports. With
// a `sweep_limit` N, a run that has not converged by the end of sweep N
// (its error-log record and progress report written where due) ends there:
// its weights in "StoppedWeights.dat" as a stop keeps them, its line where
// the reports go, and the exit status `sweep_limit_status`; without one
// there is no limit on the number of sweeps. The sweeps run on the fast sweep,
// whose every stored value is that of the plain sweep below, with the
// kernels of the instruction set that `kernels` holds, on a team of threads
// that fits the machine, or on a fixed team of at most `threads_setting`
// threads where that is not 0. An interrupt meanwhile stops the run at the
// next pattern or sweep boundary, with the weights reached kept in
// "StoppedWeights.dat".
void train_until_converged(const TrainingSettings& settings, TrainingStores& stores, std::size_t threads_setting,
                           const network::KernelRegistry& kernels, std::optional<std::int32_t> sweep_limit);

// One sweep by the plain loop, the readable reference of the rules: the
// iteration counted, every pattern in file order presented and, unless an
// output error is not a number, followed by its own weight change, and
// sumerror halved. The error log, the stop rule and the progress report are
// the loop's above.
void sweep(const TrainingSettings& settings, TrainingStores& stores);

// The parts of the loop around the sweeps.
void count_sweep(TrainingState& state);
void halve_sumerror(TrainingState& state);
bool has_converged(const TrainingState& state, double error_tolerance);
void reset_sumerror(TrainingState& state);

}  // namespace train
