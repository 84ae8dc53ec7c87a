/*
 * Fills the training settings in three steps that depend on each other: the file name typed at the
 * console, the connection of that file to its unit, then the reading of its records through that
 * unit. The later two take the settings object that the first returns.
 */
#include "train/training_settings.h"

#include "record_io/format.h"
#include "record_io/parameter_record.h"
#include "train/training_records.h"
#include "train/training_units.h"

namespace train {
namespace {

constexpr record_io::Format parameter_prompt{R"((5X,"Please give me the filename for parameter"))"};
constexpr const char* parameter_hint = " You can enter Quendar.Par as input file";

}  // namespace

TrainingSettings ask_for_parameter_file() {
  TrainingSettings settings;
  record_io::ask_for_file_name(parameter_prompt, parameter_hint, settings.parameter_file_name);
  return settings;
}

void connect_parameter_file(const TrainingSettings& settings) {
  record_io::connect_parameter_file(parameter_unit, settings.parameter_file_name);
}

void read_parameter_records(TrainingSettings& settings) {
  network::read_records<TrainingSettings>(parameter_unit, settings, training_records, pattern_file_record,
                                          error_tolerance_record);
}

}  // namespace train
