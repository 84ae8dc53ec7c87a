#pragma once

#include <cstdint>

#include "network/file_names.h"
#include "network/network_shape.h"
#include "record_io/fixed_text.h"

namespace predict {

// What the console and the prediction parameter file supply; it lives for
// the whole run.
struct PredictionSettings {
  network::FileName parameter_file_name;
  network::FileName weight_file_name;
  network::FileName dataset_file_name;
  network::FileName results_file_name;
  // The second item of every parameter record: echoed, and overwritten by
  // each record.
  record_io::FixedText<20> remark;
  network::NetworkShape shape;
  std::int32_t dataset_count = 0;
};

// The prompt, its hint and the typed parameter file name.
PredictionSettings ask_for_parameter_file();

// The parameter file on unit 1; it must exist.
void connect_parameter_file(const PredictionSettings& settings);

// Records 1 to 3: the weight, dataset and results file names, each echoed.
void read_file_names(PredictionSettings& settings);

// The line that tells where the table goes.
void show_results_file(const PredictionSettings& settings);

// The weight file (unit 2), the dataset file (unit 3) and the results file
// (unit 4), in that order, before any count is read.
void connect_data_files(const PredictionSettings& settings);

// Records 4 to 7: the three neuron counts and the dataset count, each echoed.
void read_counts(PredictionSettings& settings);

}  // namespace predict
