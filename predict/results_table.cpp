/*
 * Writes the same heading and rows to the console and the results unit, which must be connected
 * beforehand.
 */
#include "predict/results_table.h"

#include "predict/prediction_units.h"
#include "record_io/formatted_write.h"

namespace predict {
namespace {

void write_heading() {
  record_io::write_formatted(results_unit, results_heading);
  record_io::write_formatted(console_output, results_heading);
}

void write_row(const DatasetLabel& label, float output) {
  // Scaled once for both destinations: an output of 0.4567 appears as 4.567.
  const float scaled = row_value(output);
  record_io::write_formatted(console_output, results_row, label, scaled);
  record_io::write_formatted(results_unit, results_row, label, scaled);
}

}  // namespace

void write_results_table(const DatasetTable& datasets, const NetworkOutputs& outputs) {
  write_heading();
  // A dataset with three output neurons gives three consecutive rows with the same label.
  for (std::size_t d = 0; d < datasets.datasets(); ++d)
    for (float output : outputs.outputs(d)) write_row(datasets.label(d), output);
}

}  // namespace predict
