#pragma once

#include <cstdint>

#include "network/file_names.h"
#include "network/network_shape.h"
#include "record_io/fixed_text.h"

namespace train {

// What the console and the nine records of the parameter file supply; filled
// before anything else is done and never changed afterwards.
struct TrainingSettings {
  network::FileName parameter_file_name;
  network::FileName pattern_file_name;
  network::FileName report_file_name;
  double eta = 0.0;
  double alpha = 0.0;
  network::NetworkShape shape;
  std::int32_t patterns = 0;
  double error_tolerance = 0.0;
  // The text after the value of every parameter record: echoed, nothing more.
  // Each record overwrites it.
  record_io::FixedText<20> remark;
};

// The prompt, the hint and the parameter file name typed at the console.
TrainingSettings ask_for_parameter_file();

// Connects the parameter file, which must exist.
void connect_parameter_file(const TrainingSettings& settings);

// The nine parameter records, each echoed to the console as soon as it is read.
void read_parameter_records(TrainingSettings& settings);

}  // namespace train
