#include "predict/results_table.h"

#include "predict/prediction_units.h"
#include "record_io/format.h"
#include "record_io/formatted_write.h"

namespace predict {
namespace {

void write_heading() {
  // Three records of titles and rules, then an empty record.
  constexpr record_io::Format heading{
      "(5X,\"For dataset \",5X,\"Calculated Output\",/,6X,\"(Strata)\",14X,\"(DF)\",/,"
      "5X,12(\"-\"),5X,17(\"-\"),/)"};
  record_io::write_formatted(results_unit, heading);
  record_io::write_formatted(console_output, heading);
}

void write_row(const DatasetLabel& label, float output) {
  // The label under "(Strata)", the scaled output under "(DF)".
  constexpr record_io::Format row{"(7X,A10,10X,F6.3)"};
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
