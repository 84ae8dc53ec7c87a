#pragma once

#include "network/weight_set.h"

namespace network {

// Reads the rows of a weight file on `unit`, in the order of the file, one
// free-form read per row: each starts on a new record and takes as many
// records as its row needs.
void read_weight_rows(int unit, WeightSet& weights);

}  // namespace network
