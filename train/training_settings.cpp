#include "train/training_settings.h"

#include "record_io/connection.h"
#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "train/training_units.h"

namespace quendar {
namespace {

using record_io::FixedText;

constexpr record_io::Format parameter_prompt{R"((5X,"Please give me the filename for parameter"))"};
constexpr const char* parameter_hint = " You can enter Quendar.Par as input file";

// One record: the value and its remark, then both back to the console.
template <class Value>
void read_and_echo(Value& value, FixedText<20>& remark) {
  record_io::read_free(parameter_unit, {value, remark});
  record_io::write_list(console_output, {value, remark});
}

}  // namespace

TrainingSettings ask_for_parameter_file() {
  TrainingSettings settings;
  record_io::write_formatted(console_output, parameter_prompt);
  record_io::write_list(console_output, {parameter_hint});
  record_io::read_a20(console_input, settings.parameter_file_name);
  return settings;
}

void connect_parameter_file(const TrainingSettings& settings) {
  record_io::connect(parameter_unit, settings.parameter_file_name.view(), "old");
}

void read_parameter_records(TrainingSettings& settings) {
  read_and_echo(settings.pattern_file_name, settings.record_remark);
  read_and_echo(settings.report_file_name, settings.record_remark);
  read_and_echo(settings.eta, settings.record_remark);
  read_and_echo(settings.alpha, settings.record_remark);
  read_and_echo(settings.shape.inputs, settings.record_remark);
  read_and_echo(settings.shape.hidden, settings.record_remark);
  read_and_echo(settings.shape.outputs, settings.record_remark);
  read_and_echo(settings.patterns, settings.record_remark);
  read_and_echo(settings.error_tolerance, settings.record_remark);
}

}  // namespace quendar
