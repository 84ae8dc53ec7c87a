#include "train/training_files.h"

#include <fcntl.h>

#include "network/file_names.h"
#include "record_io/connection.h"
#include "train/training_settings.h"
#include "train/training_units.h"

namespace train {

void connect_data_files(const TrainingSettings& settings) {
  record_io::connect(pattern_unit, settings.pattern_file_name.view(), record_io::ConnectStatus::unknown);
  record_io::connect(report_unit, settings.report_file_name.view(), record_io::ConnectStatus::unknown);
  record_io::connect(weight_unit, network::final_weights_name, record_io::ConnectStatus::unknown);
  // What runs killed while they wrote their weights left beside it, and in
  // the working directory beside the stopped weights.
  record_io::remove_abandoned_files(weight_unit);
  record_io::remove_abandoned_files(weight_unit, AT_FDCWD, network::stopped_weights_name);
  record_io::connect(error_log_unit, network::error_log_name, record_io::ConnectStatus::unknown);
}

void disconnect_report_file() { record_io::disconnect(report_unit); }

}  // namespace train
