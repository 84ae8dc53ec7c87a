#pragma once

#include "train/training_state.h"

namespace train {

// The stop rule takes a sumerror that is not a number for convergence, so
// such a run reaches every report; its weights are then not numbers either.
bool training_diverged(const TrainingState& state);

// What the final weights do to the weight file: a diverged run leaves it as
// it was, so that a continued run keeps the good weights it started from.
enum class WeightFileUse { replace, keep };
WeightFileUse weight_file_use(const TrainingState& state);

// After the last report: a diverged run ends with exit status 3 and its line
// where the reports go, instead of a success.
void end_if_diverged(const TrainingState& state);

}  // namespace train
