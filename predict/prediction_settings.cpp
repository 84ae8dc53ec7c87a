/*
 * Fills one PredictionSettings in stages: the typed parameter file name, then the file names, then
 * the counts. The stages share the parameter unit and must run in that order, since the file is
 * read forward and each connection needs a name obtained earlier.
 */
#include "predict/prediction_settings.h"

#include "predict/prediction_records.h"
#include "predict/prediction_units.h"
#include "record_io/connection.h"
#include "record_io/format.h"
#include "record_io/list_write.h"
#include "record_io/parameter_record.h"

namespace predict {
namespace {

// The prompt is followed by an empty record.
constexpr record_io::Format parameter_prompt{"(5X,\"Please give me the file for parameter\",/)"};
constexpr const char* parameter_hint = "You can enter Vosmerk.Par as the file name";

}  // namespace

PredictionSettings ask_for_parameter_file() {
  PredictionSettings settings;
  record_io::ask_for_file_name(parameter_prompt, parameter_hint, settings.parameter_file_name);
  return settings;
}

void connect_parameter_file(const PredictionSettings& settings) {
  record_io::connect_parameter_file(parameter_unit, settings.parameter_file_name);
}

void read_file_names(PredictionSettings& settings) {
  // Both bounds are included, so this reads three records and leaves the unit before the first
  // count.
  network::read_records<PredictionSettings>(parameter_unit, settings, prediction_records, weight_file_record,
                                            results_file_record);
}

void show_results_file(const PredictionSettings& settings) {
  record_io::write_list(console_output, {"Results will be stored in  ", settings.results_file_name});
}

// The two inputs are connected as old files, which must exist, while the results file may be new
// or already there. With the inputs first, a missing one fails before the results file is touched.
void connect_data_files(const PredictionSettings& settings) {
  record_io::connect(weight_unit, settings.weight_file_name.view(), record_io::ConnectStatus::old_file);
  record_io::connect(dataset_unit, settings.dataset_file_name.view(), record_io::ConnectStatus::old_file);
  record_io::connect(results_unit, settings.results_file_name.view(), record_io::ConnectStatus::unknown);
}

void read_counts(PredictionSettings& settings) {
  network::read_records<PredictionSettings>(parameter_unit, settings, prediction_records, inputs_record,
                                            datasets_record);
}

}  // namespace predict
