#pragma once

#include <optional>
#include <string>

#include "network/file_names.h"
#include "network/network_shape.h"
#include "toolkit/findings.h"

// The StoppedWeights.dat that a training run stopped by an interrupt leaves:
// the weights it had reached, in the rows of the weight file.
namespace check {

// The StoppedWeights.dat in the directory of `file`, the one a run of that
// directory leaves.
std::string stopped_weights_beside(const std::string& file);

// A file of no bytes: what a training run leaves of a new weight file when
// it stops before its final writes.
bool empty_file(const std::string& path);

// Who goes on from the weights.
enum class StoppedUse { training, prediction };

// What a StoppedWeights.dat holds, checked against `shape` of the parameter
// file like a weight file, and how to go on from it, as a note. Nothing
// when there is none; else whether its rows fit.
std::optional<bool> check_stopped_weights(const std::string& path, network::NetworkShape shape,
                                          const std::string& shown_parameter_file, StoppedUse use,
                                          toolkit::Findings& findings);

// What such a file holds, and how a training run goes on from it, for the
// messages.
inline constexpr char stopped_weights_hold[] =
    "holds the weights of a training run that was stopped before it converged";
inline const std::string going_on_from_stopped_weights =
    std::string("rename it to ") + network::final_weights_name +
    " and answer 2 (the continued run starts with zero previous changes, at pattern 1 of iteration 1)";

}  // namespace check
