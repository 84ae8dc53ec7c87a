/*
 * Hands the weight unit to the network reader, which fills the weights.
 */
#include "predict/weight_file.h"

#include "network/weight_file.h"
#include "predict/prediction_units.h"

namespace predict {

void read_weights(network::WeightSet& weights) { network::read_weight_rows(weight_unit, weights); }

}  // namespace predict
