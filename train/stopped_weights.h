#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "network/file_names.h"
#include "network/weight_set.h"

namespace train {

// Writes `weights`, the weights after `patterns_completed` patterns of
// iteration `iteration`, to a new "StoppedWeights.dat" in the rows of the
// weight file, so that Vosmerk and a continued run read it as they read
// "FinalWeights.dat"; the file takes its name only once it is whole. Gives
// the line that says so.
std::string write_stopped_weights(const network::WeightSet& weights, std::size_t patterns_completed,
                                  std::int32_t iteration);

// The line that begins the one a stop gives when the file cannot be
// written; the system's description of the error follows it.
inline const std::string stopped_weights_failure =
    std::string("Quendar: ") + network::stopped_weights_name + " not written: ";

}  // namespace train
