/*
 * Writes the weights of a run that ends before converging to a new file, one list record per row,
 * and returns the message for the caller to show.
 */
#include "train/stopped_weights.h"

#include <fcntl.h>

#include <span>
#include <string>

#include "network/weight_file_rows.h"
#include "record_io/connection.h"
#include "record_io/list_write.h"
#include "train/training_units.h"

namespace train {

std::string write_stopped_weights(const network::WeightSet& weights, std::size_t patterns_completed,
                                  std::int32_t iteration) {
  // AT_FDCWD resolves the name against the working directory.
  record_io::connect_new_file(stopped_weights_unit, AT_FDCWD, network::stopped_weights_name);
  network::for_each_weight_row(weights,
                               [](std::span<const float> row) { record_io::write_list(stopped_weights_unit, {row}); });
  // Must follow the last row: the file gets its name here, and completing sooner would expose
  // partial weights.
  record_io::complete_new_file(stopped_weights_unit);
  return "Quendar: weights after pattern " + std::to_string(patterns_completed) + " of iteration " +
         std::to_string(iteration) + " written to " + network::stopped_weights_name;
}

}  // namespace train
