/*
 * Both the weight file's fate and the run's ending follow from one test, whether sumerror is not a
 * number; an infinite sumerror does not count.
 */
#include "train/divergence.h"

#include <cmath>

#include "record_io/program.h"

namespace train {

bool training_diverged(const TrainingState& state) { return std::isnan(state.sumerror); }

WeightFileUse weight_file_use(const TrainingState& state) {
  return training_diverged(state) ? WeightFileUse::keep : WeightFileUse::replace;
}

void end_if_diverged(const TrainingState& state) {
  if (training_diverged(state)) record_io::end_with_error(record_io::ErrorNumber::training_diverged);
}

}  // namespace train
