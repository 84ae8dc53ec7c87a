#include "predict/results_table.h"

#include "predict/prediction_units.h"
#include "record_io/formatted_write.h"

namespace predict {
namespace {

// The check of a write's items against its format, made when compiled,
// takes a format of the function's own: g++ with the sanitizers cannot
// make it on one at namespace scope.
void write_heading() {
  constexpr record_io::Format heading = results_heading;
  record_io::write_formatted(results_unit, heading);
  record_io::write_formatted(console_output, heading);
}

void write_row(const DatasetLabel& label, float output) {
  constexpr record_io::Format row = results_row;
  float scaled = static_cast<float>(10.0 * static_cast<double>(output));
  record_io::write_formatted(console_output, row, label, scaled);
  record_io::write_formatted(results_unit, row, label, scaled);
}

}  // namespace

void write_results_table(const DatasetTable& datasets, const NetworkOutputs& outputs) {
  write_heading();
  for (std::size_t d = 0; d < datasets.datasets(); ++d)
    for (float output : outputs.outputs(d)) write_row(datasets.label(d), output);
}

}  // namespace predict
