/*
 * Reads weights in place through row spans, so the set's shape, fixed beforehand, decides how much
 * is read.
 */
#include "network/weight_file.h"

#include <span>

#include "network/weight_file_rows.h"
#include "record_io/free_read.h"

namespace network {

void read_weight_rows(int unit, WeightSet& weights) {
  for_each_weight_row(weights, [unit](std::span<float> row) { record_io::read_free(unit, {row}); });
}

}  // namespace network
