#include "train/training_settings.h"

#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "record_io/parameter_record.h"
#include "train/training_units.h"

namespace quendar {
namespace {

constexpr record_io::Format parameter_prompt{R"((5X,"Please give me the filename for parameter"))"};
constexpr const char* parameter_hint = " You can enter Quendar.Par as input file";

template <class Value>
void read_and_echo(Value& value, record_io::FixedText<20>& remark) {
  record_io::read_and_echo(parameter_unit, value, remark);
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
  record_io::connect_parameter_file(parameter_unit, settings.parameter_file_name);
}

void read_parameter_records(TrainingSettings& settings) {
  read_and_echo(settings.pattern_file_name, settings.remark);
  read_and_echo(settings.report_file_name, settings.remark);
  read_and_echo(settings.eta, settings.remark);
  read_and_echo(settings.alpha, settings.remark);
  read_and_echo(settings.shape.inputs, settings.remark);
  read_and_echo(settings.shape.hidden, settings.remark);
  read_and_echo(settings.shape.outputs, settings.remark);
  read_and_echo(settings.patterns, settings.remark);
  read_and_echo(settings.error_tolerance, settings.remark);
}

}  // namespace quendar
