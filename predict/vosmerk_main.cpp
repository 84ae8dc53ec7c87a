// Vosmerk: applies a trained network to new datasets and writes the table of
// ten times each output to the console and to a results file.

#include "network/instruction_sets.h"
#include "predict/dataset_file.h"
#include "predict/network_outputs.h"
#include "predict/prediction_settings.h"
#include "predict/prediction_stores.h"
#include "predict/results_table.h"
#include "predict/weight_file.h"
#include "record_io/program.h"

namespace {

using namespace predict;

// The run, in order; it ends with the stop without a stop code, which
// prints nothing and disconnects every unit.
void run() {
  const network::KernelRegistry kernels = network::read_instruction_set_setting("Vosmerk");
  PredictionSettings settings = ask_for_parameter_file();
  connect_parameter_file(settings);
  read_file_names(settings);
  show_results_file(settings);
  // Every file is connected before any count is read.
  connect_data_files(settings);
  read_counts(settings);
  PredictionStores stores = allocate_stores(settings);
  read_datasets(stores.datasets);
  read_weights(stores.weights);
  compute_outputs(stores.weights, stores.datasets, stores.outputs, kernels);
  write_results_table(stores.datasets, stores.outputs);
}

}  // namespace

int main() { return record_io::run_program(run); }
