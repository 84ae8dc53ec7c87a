#pragma once

#include "network/weight_set.h"

namespace predict {

// The trained weights from the weight file, in the rows the training
// program writes.
void read_weights(network::WeightSet& weights);

}  // namespace predict
