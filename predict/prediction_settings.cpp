#include "predict/prediction_settings.h"

#include "predict/prediction_units.h"
#include "record_io/connection.h"
#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"

namespace predict {
namespace {

using record_io::FixedText;

// One parameter record: its value and the remark, then both echoed as they
// were read.
template <typename Value>
void read_and_echo(Value& value, FixedText<20>& remark) {
  record_io::read_free(parameter_unit, {value, remark});
  record_io::write_list(console_output, {value, remark});
}

}  // namespace

void ask_for_parameter_file(PredictionSettings& settings) {
  // The prompt is followed by an empty record.
  constexpr record_io::Format prompt{"(5X,\"Please give me the file for parameter\",/)"};
  record_io::write_formatted(console_output, prompt);
  record_io::write_list(console_output, {"You can enter Vosmerk.Par as the file name"});
  record_io::read_a20(console_input, settings.parameter_file);
}

void connect_parameter_file(const PredictionSettings& settings) {
  record_io::connect(parameter_unit, settings.parameter_file.view(), "old");
}

void read_file_names(PredictionSettings& settings) {
  read_and_echo(settings.weight_file, settings.remark);
  read_and_echo(settings.dataset_file, settings.remark);
  read_and_echo(settings.results_file, settings.remark);
}

void show_results_file(const PredictionSettings& settings) {
  record_io::write_list(console_output, {"Results will be stored in  ", settings.results_file});
}

void connect_data_files(const PredictionSettings& settings) {
  record_io::connect(weight_unit, settings.weight_file.view(), "old");
  record_io::connect(dataset_unit, settings.dataset_file.view(), "old");
  record_io::connect(results_unit, settings.results_file.view(), "UNKNOWN");
}

void read_counts(PredictionSettings& settings) {
  read_and_echo(settings.shape.inputs, settings.remark);
  read_and_echo(settings.shape.hidden, settings.remark);
  read_and_echo(settings.shape.outputs, settings.remark);
  read_and_echo(settings.dataset_count, settings.remark);
}

}  // namespace predict
