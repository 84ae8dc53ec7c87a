// Quendar: trains a network with one hidden layer by back-propagation and
// hands the converged weights to Vosmerk through "FinalWeights.dat".

#include <cstddef>
#include <cstdint>
#include <optional>

#include "network/instruction_sets.h"
#include "record_io/program.h"
#include "train/divergence.h"
#include "train/fast_sweep/threads_setting.h"
#include "train/pattern_file.h"
#include "train/sweep_limit.h"
#include "train/training_files.h"
#include "train/training_loop.h"
#include "train/training_reports.h"
#include "train/training_settings.h"
#include "train/training_stores.h"
#include "train/uniform_generator.h"
#include "train/weight_file.h"
#include "train/weight_initialisation.h"

namespace train {
namespace {

// The run, step by step; the program end after the last step disconnects
// every unit still connected.
void run() {
  const std::size_t threads_setting = fast_sweep::read_threads_setting("Quendar");
  const network::KernelRegistry kernels = network::read_instruction_set_setting("Quendar");
  const std::optional<std::int32_t> sweep_limit = read_sweep_limit("Quendar");
  TrainingSettings settings = ask_for_parameter_file();
  connect_parameter_file(settings);
  read_parameter_records(settings);
  TrainingStores stores = allocate_stores(settings);
  connect_data_files(settings);
  read_pattern_file(settings, stores.patterns);
  UniformGenerator generator = seed_generator();
  std::int32_t answer = ask_randomize_question();
  initialise_weights(answer, generator, stores.weights);
  announce_final_weights();
  train_until_converged(settings, stores, threads_setting, kernels, sweep_limit);
  write_completion_banner(settings);
  write_error_log_record(stores.state);
  write_final_weights(stores.weights, weight_file_use(stores.state));
  write_target_table(stores.patterns, stores.state);
  write_run_summary(settings, stores.state);
  disconnect_report_file();
  end_if_diverged(stores.state);
}

}  // namespace
}  // namespace train

int main() { return record_io::run_program(train::run); }
