// Vosmerk: applies a trained network to new datasets and writes the table of
// ten times each output to the console and to a results file.

#include "predict/dataset_file.h"
#include "predict/network_outputs.h"
#include "predict/prediction_settings.h"
#include "predict/prediction_stores.h"
#include "predict/results_table.h"
#include "predict/weight_file.h"
#include "record_io/program.h"

namespace {

using namespace predict;

void run() {
  PredictionSettings settings = ask_for_parameter_file();  // steps 1 to 3
  connect_parameter_file(settings);                         // step 4
  read_file_names(settings);                                // steps 5 to 8
  show_results_file(settings);                              // step 9
  connect_data_files(settings);                             // steps 10 to 12
  read_counts(settings);                                    // steps 13 to 16
  PredictionStores stores = allocate_stores(settings);
  read_datasets(stores.datasets);                                    // step 17
  read_weights(stores.weights);                                      // step 18
  compute_outputs(stores.weights, stores.datasets, stores.outputs);  // step 19
  write_results_table(stores.datasets, stores.outputs);              // step 20
}  // step 21: the stop without a stop code, which prints nothing

}  // namespace

int main() { return record_io::run_program(run); }
