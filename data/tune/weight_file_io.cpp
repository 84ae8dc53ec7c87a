/*
 * Moves a weight set to and from a file through the one unit train::weight_unit, and turns a
 * failure of the record layer into words for the caller. Both functions use that same unit, so one
 * transfer must end before another begins.
 */
#include "data/tune/weight_file_io.h"

#include <span>

#include "network/weight_file.h"
#include "network/weight_file_rows.h"
#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "record_io/list_write.h"
#include "train/training_units.h"

namespace data::tune {

std::optional<std::string> write_weight_file(int directory, const std::string& file,
                                             const network::WeightSet& weights) {
  // Connecting, writing and completing share one inspected block, so a single check covers a
  // failure in any of them.
  std::optional<record_io::StatementFailure> failure = record_io::run_inspected([&] {
    record_io::connect_new_file(train::weight_unit, directory, file);
    network::for_each_weight_row(weights,
                                 [](std::span<const float> row) { record_io::write_list(train::weight_unit, {row}); });
    record_io::complete_new_file(train::weight_unit);
  });
  if (!failure) return std::nullopt;
  // The result of this disconnect is dropped on purpose: the words returned are those of the first
  // failure.
  record_io::run_inspected([] { record_io::disconnect(train::weight_unit); });
  return file + " not written: " + failure->words;
}

std::variant<network::WeightSet, std::string> read_weight_file(const std::string& path, network::NetworkShape shape) {
  network::WeightSet weights(shape);
  if (std::optional<record_io::StatementFailure> failure = record_io::connect_for_inspection(train::weight_unit, path))
    return path + ": " + failure->words;
  std::optional<record_io::StatementFailure> failure =
      record_io::run_inspected([&] { network::read_weight_rows(train::weight_unit, weights); });
  // Comes before the failure is looked at, so the unit is released whether or not the rows could
  // be read.
  record_io::disconnect(train::weight_unit);
  if (failure) return path + ": " + failure->words;
  return weights;
}

}  // namespace data::tune
