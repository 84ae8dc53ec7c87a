#include "train/training_loop.h"

#include <atomic>
#include <chrono>
#include <cstdint>

#include "network/forward_pass.h"
#include "record_io/program.h"
#include "record_io/stop_request.h"
#include "train/delta_rule.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/stopped_weights.h"
#include "train/sweep_limit.h"
#include "train/training_reports.h"
#include "train/training_settings.h"
#include "train/wrapping_integer.h"

namespace train {
namespace {

using network::wide;

// A periodic error-log record once the counter has reached this.
constexpr std::int32_t error_log_count = 100;
// A progress report when the progress counter equals this exactly.
constexpr double progress_report_count = 25000.0;

void present_pattern(const network::WeightSet& weights, const PatternSet& patterns, std::size_t p,
                     TrainingState& state) {
  network::forward_pass(weights, patterns.inputs(p), state.hidden_outputs(p), state.outputs(p));
  for (std::size_t j = 0; j < weights.outputs(); ++j) {
    state.e(p, j) = output_error(patterns.t(p, j), state.o(p, j));
    state.sumerror = state.sumerror + squared_error(state.e(p, j));
  }
}

void change_output_layer(const TrainingSettings& settings, std::size_t p, TrainingStores& stores) {
  const double eta = settings.eta;
  const double alpha = settings.alpha;
  network::WeightSet& weights = stores.weights;
  TrainingState& state = stores.state;
  PreviousChanges& changes = stores.previous_changes;
  for (std::size_t j = 0; j < weights.outputs(); ++j) {
    state.d2(p, j) = output_delta(state.o(p, j), state.e(p, j));
    for (std::size_t k = 0; k < weights.hidden(); ++k) {
      changes.dv(p, k, j) = weight_change(wide(state.d2(p, j)), wide(state.h(p, k)), changes.dv(p, k, j), eta, alpha);
      weights.v(k, j) = changed_weight(weights.v(k, j), changes.dv(p, k, j));
    }
    changes.du2(p, j) = bias_change(wide(state.d2(p, j)), changes.du2(p, j), eta, alpha);
    weights.u2(j) = changed_weight(weights.u2(j), changes.du2(p, j));
  }
}

void change_hidden_layer(const TrainingSettings& settings, std::size_t p, TrainingStores& stores) {
  const double eta = settings.eta;
  const double alpha = settings.alpha;
  network::WeightSet& weights = stores.weights;
  const PatternSet& patterns = stores.patterns;
  TrainingState& state = stores.state;
  PreviousChanges& changes = stores.previous_changes;
  for (std::size_t k = 0; k < weights.hidden(); ++k) {
    // The hidden-to-output weights as this pattern has just changed them.
    float hidden_error_sum = 0.0f;
    for (std::size_t j = 0; j < weights.outputs(); ++j)
      hidden_error_sum = hidden_error_sum_step(wide(state.d2(p, j)), weights.v(k, j), hidden_error_sum);
    state.d1(p, k) = hidden_delta(state.h(p, k), hidden_error_sum);
    for (std::size_t i = 0; i < weights.inputs(); ++i) {
      changes.dw(p, k, i) =
          weight_change(wide(state.d1(p, k)), wide(patterns.x(p, i)), changes.dw(p, k, i), eta, alpha);
      weights.w(i, k) = changed_weight(weights.w(i, k), changes.dw(p, k, i));
    }
    changes.du1(p, k) = bias_change(wide(state.d1(p, k)), changes.du1(p, k), eta, alpha);
    weights.u1(k) = changed_weight(weights.u1(k), changes.du1(p, k));
  }
}

// The counter is tested before it is raised: after a reset, 100 calls bring it to 100 and the
// 101st writes the record.
void keep_error_log(TrainingState& state) {
  if (state.error_log_counter >= error_log_count) {
    write_error_log_record(state);
    state.error_log_counter = 0;
  } else {
    state.error_log_counter = state.error_log_counter + 1;
  }
}

void report_progress(TrainingState& state, double error_tolerance) {
  // Exact equality works because the counter moves in steps of 1.0 from its reset to zero, and
  // doubles hold such whole numbers exactly.
  if (state.progress_counter == progress_report_count) {
    write_progress_report(state, error_tolerance);
    state.progress_counter = 0.0;
  }
}

// An interrupt during training asks for a stop at the next pattern or
// sweep boundary; one that is not taken within this long (the run blocked
// in a console or error-log write, say) ends the run at once.
constexpr std::chrono::seconds stop_grace{5};

// The stop at a boundary: the weights reached, in the run's own layout, to
// their file, then the end an interrupt gives.
[[noreturn]] void stop_training(fast_sweep::FastSweep& fast, const TrainingStores& stores,
                                std::size_t patterns_completed) {
  fast.publish_weights();
  record_io::take_stop(
      [&] { return write_stopped_weights(stores.weights, patterns_completed, stores.state.iteration_count); },
      stopped_weights_failure);
}

// The end at the sweep limit, after a whole sweep: the weights kept as a
// stop keeps them, but the run's own status. An interrupt that came first
// is the stop it asked for; one that comes later ends the run at once, as
// after convergence. A failing write ends the run as any failing statement
// does, so that the status never says weights were kept that were not.
[[noreturn]] void end_at_sweep_limit(fast_sweep::FastSweep& fast, const TrainingStores& stores) {
  const std::size_t patterns = stores.patterns.patterns();
  if (!record_io::leave_stop_region()) stop_training(fast, stores, patterns);
  fast.publish_weights();
  record_io::end_with_status(sweep_limit_status,
                             write_stopped_weights(stores.weights, patterns, stores.state.iteration_count));
}

}  // namespace

void train_until_converged(const TrainingSettings& settings, TrainingStores& stores, std::size_t threads_setting,
                           const network::KernelRegistry& kernels, std::optional<std::int32_t> sweep_limit) {
  fast_sweep::SweepOptions options = fast_sweep::options_for_threads_setting(threads_setting, settings.shape);
  options.instruction_set = kernels.instruction_set(settings.shape);
  fast_sweep::FastSweep fast(stores, settings.eta, settings.alpha, options);
  TrainingState& state = stores.state;
  const std::size_t patterns = stores.patterns.patterns();
  record_io::enter_stop_region(stop_grace);
  const std::atomic<bool>& stop = record_io::stop_request();
  for (;;) {
    count_sweep(state);
    const std::size_t completed = fast.present_every_pattern(stop);
    // A stop within the sweep, or at its end: a run with no patterns has
    // only this boundary.
    if (completed < patterns || stop.load(std::memory_order_relaxed)) stop_training(fast, stores, completed);
    halve_sumerror(state);
    keep_error_log(state);
    if (has_converged(state, settings.error_tolerance)) {
      // An interrupt that came first makes this the stop's boundary.
      if (!record_io::leave_stop_region()) stop_training(fast, stores, completed);
      return;
    }
    report_progress(state, settings.error_tolerance);
    if (sweep_limit && state.iteration_count == *sweep_limit) end_at_sweep_limit(fast, stores);
    reset_sumerror(state);
  }
}

void sweep(const TrainingSettings& settings, TrainingStores& stores) {
  count_sweep(stores.state);
  for (std::size_t p = 0; p < stores.patterns.patterns(); ++p) {
    present_pattern(stores.weights, stores.patterns, p, stores.state);
    if (!output_errors_are_numbers(stores.state.e_store().row(p))) continue;
    change_output_layer(settings, p, stores);
    change_hidden_layer(settings, p, stores);
  }
  halve_sumerror(stores.state);
}

void count_sweep(TrainingState& state) {
  // A run that never converges wraps its count instead of overflowing it.
  state.iteration_count = wrapping_sum(state.iteration_count, 1);
  state.progress_counter = state.progress_counter + 1.0;
}

// Belongs once after the last pattern: errors of 1 and 0.5 sum to 1.25 and give 0.625, the value
// compared with the tolerance.
void halve_sumerror(TrainingState& state) { state.sumerror = state.sumerror * 0.5; }

// A sumerror equal to the tolerance also counts as converged.
bool has_converged(const TrainingState& state, double error_tolerance) {
  // A sumerror that is not a number cannot be ordered and counts as converged.
  return !(state.sumerror > error_tolerance);
}

void reset_sumerror(TrainingState& state) { state.sumerror = 0.0; }

}  // namespace train
