#pragma once

#include "network/weight_set.h"

namespace predict {

// The trained weights from the weight file, in the rows the training
// program writes: one read per hidden neuron, one per output neuron, then
// the u1 row and the u2 row. Each read starts on a new record and takes as
// many records as its row needs.
void read_weights(network::WeightSet& weights);

}  // namespace predict
