#include "predict/weight_file.h"

#include "predict/prediction_units.h"
#include "record_io/free_read.h"

namespace predict {

void read_weights(network::WeightSet& weights) {
  for (std::size_t k = 0; k < weights.hidden(); ++k) record_io::read_free(weight_unit, {weights.hidden_row(k)});
  for (std::size_t j = 0; j < weights.outputs(); ++j) record_io::read_free(weight_unit, {weights.output_row(j)});
  // Read even when empty: a row of no values still takes its record.
  record_io::read_free(weight_unit, {weights.u1_row()});
  record_io::read_free(weight_unit, {weights.u2_row()});
}

}  // namespace predict
