#include "predict/prediction_settings.h"

#include "predict/prediction_units.h"
#include "record_io/connection.h"
#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "record_io/parameter_record.h"

namespace predict {
namespace {

template <class Value>
void read_and_echo(Value& value, record_io::FixedText<20>& remark) {
  record_io::read_and_echo(parameter_unit, value, remark);
}

}  // namespace

PredictionSettings ask_for_parameter_file() {
  PredictionSettings settings;
  // The prompt is followed by an empty record.
  static constexpr record_io::Format prompt{"(5X,\"Please give me the file for parameter\",/)"};
  record_io::write_formatted(console_output, prompt);
  record_io::write_list(console_output, {"You can enter Vosmerk.Par as the file name"});
  record_io::read_a20(console_input, settings.parameter_file_name);
  return settings;
}

void connect_parameter_file(const PredictionSettings& settings) {
  record_io::connect_parameter_file(parameter_unit, settings.parameter_file_name);
}

void read_file_names(PredictionSettings& settings) {
  read_and_echo(settings.weight_file_name, settings.remark);
  read_and_echo(settings.dataset_file_name, settings.remark);
  read_and_echo(settings.results_file_name, settings.remark);
}

void show_results_file(const PredictionSettings& settings) {
  record_io::write_list(console_output, {"Results will be stored in  ", settings.results_file_name});
}

void connect_data_files(const PredictionSettings& settings) {
  record_io::connect(weight_unit, settings.weight_file_name.view(), record_io::ConnectStatus::old_file);
  record_io::connect(dataset_unit, settings.dataset_file_name.view(), record_io::ConnectStatus::old_file);
  record_io::connect(results_unit, settings.results_file_name.view(), record_io::ConnectStatus::unknown);
}

void read_counts(PredictionSettings& settings) {
  read_and_echo(settings.shape.inputs, settings.remark);
  read_and_echo(settings.shape.hidden, settings.remark);
  read_and_echo(settings.shape.outputs, settings.remark);
  read_and_echo(settings.dataset_count, settings.remark);
}

}  // namespace predict
