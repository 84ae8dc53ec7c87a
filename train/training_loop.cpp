/*
 * Trains the weights sweep by sweep until half the summed squared error no longer exceeds the
 * tolerance. The training loop drives the fast sweep; the plain sweep takes one pattern at a time
 * through the forward pass, the output layer change and the hidden layer change, so that a pattern
 * meets the weights its predecessor left. Both count the sweep first and halve sumerror last, and
 * both gather their results in the shared training state.
 */
#include "train/training_loop.h"

#include <cmath>
#include <cstdint>

#include "network/forward_pass.h"
#include "network/precision.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/training_reports.h"
#include "train/training_settings.h"
#include "train/wrapping_integer.h"

namespace quendar {
namespace {

using network::stored;
using network::wide;

// A periodic error-log record once the counter has reached this.
constexpr std::int32_t error_log_count = 100;
// A progress report when the progress counter equals this exactly.
constexpr double progress_report_count = 25000.0;

// Adds to sumerror without clearing it, so the caller must start a sweep from zero. An error of
// 0.5 adds 0.25.
void present_pattern(const network::WeightSet& weights, const PatternSet& patterns, std::size_t p,
                     TrainingState& state) {
  network::forward_pass(weights, patterns.inputs(p), state.hidden_outputs(p), state.outputs(p));
  for (std::size_t j = 0; j < weights.outputs(); ++j) {
    state.e(p, j) = stored(wide(patterns.t(p, j)) - wide(state.o(p, j)));
    // The square is rounded to single precision before it is added.
    state.sumerror = state.sumerror + wide(stored(wide(state.e(p, j)) * wide(state.e(p, j))));
  }
}

// Absolute values keep infinities of opposite sign from cancelling into a NaN, so the sum is NaN
// only if an error is.
bool output_errors_are_numbers(const TrainingState& state, std::size_t p, std::size_t outputs) {
  double sum = 0.0;
  for (std::size_t j = 0; j < outputs; ++j) sum = sum + std::fabs(wide(state.e(p, j)));
  return !std::isnan(sum);
}

// Must run before change_hidden_layer, which reads the d2 and v stored here. With o = 0.5 and e =
// 0.5, d2 is 0.5 * 0.25 = 0.125.
void change_output_layer(const TrainingSettings& settings, std::size_t p, TrainingStores& stores) {
  const double eta = settings.eta;
  const double alpha = settings.alpha;
  network::WeightSet& weights = stores.weights;
  TrainingState& state = stores.state;
  PreviousChanges& changes = stores.previous_changes;
  for (std::size_t j = 0; j < weights.outputs(); ++j) {
    state.d2(p, j) =
        stored((1.0 - wide(state.o(p, j))) * (wide(state.e(p, j)) * wide(state.o(p, j))));
    for (std::size_t k = 0; k < weights.hidden(); ++k) {
      // The old dv is this same pattern's change from its last turn, not the preceding pattern's.
      // With d2 = 0.125, h = 0.5, eta = 0.5, alpha = 0.5 and an old dv of 0.0625, the new one is
      // 0.03125 + 0.03125 = 0.0625.
      changes.dv(p, k, j) = stored(wide(state.d2(p, j)) * wide(state.h(p, k)) * eta +
                                   alpha * wide(changes.dv(p, k, j)));
      weights.v(k, j) = stored(wide(weights.v(k, j)) + wide(changes.dv(p, k, j)));
    }
    // The same rule as for a weight whose input is constantly 1.
    changes.du2(p, j) = stored(eta * wide(state.d2(p, j)) + alpha * wide(changes.du2(p, j)));
    weights.u2(j) = stored(wide(weights.u2(j)) + wide(changes.du2(p, j)));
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
    // The sum is rounded to single precision after every term, so the order of the outputs affects
    // the result.
    for (std::size_t j = 0; j < weights.outputs(); ++j)
      hidden_error_sum =
          stored(wide(state.d2(p, j)) * wide(weights.v(k, j)) + wide(hidden_error_sum));
    state.d1(p, k) =
        stored((1.0 - wide(state.h(p, k))) * wide(state.h(p, k)) * wide(hidden_error_sum));
    for (std::size_t i = 0; i < weights.inputs(); ++i) {
      changes.dw(p, k, i) = stored(wide(state.d1(p, k)) * wide(patterns.x(p, i)) * eta +
                                   alpha * wide(changes.dw(p, k, i)));
      weights.w(i, k) = stored(wide(weights.w(i, k)) + wide(changes.dw(p, k, i)));
    }
    changes.du1(p, k) = stored(eta * wide(state.d1(p, k)) + alpha * wide(changes.du1(p, k)));
    weights.u1(k) = stored(wide(weights.u1(k)) + wide(changes.du1(p, k)));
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

// The loop around the sweeps, written once for any sweep.
template <typename Sweep>
void sweep_until_converged(const TrainingSettings& settings, TrainingState& state, Sweep sweep_once) {
  // The log, the test and the progress report all need this sweep's sumerror, so the reset comes
  // last. On convergence the reset is skipped, which leaves the final value to the caller.
  for (;;) {
    sweep_once();
    keep_error_log(state);
    if (has_converged(state, settings.error_tolerance)) return;
    report_progress(state, settings.error_tolerance);
    reset_sumerror(state);
  }
}

}  // namespace

void train_until_converged(const TrainingSettings& settings, TrainingStores& stores) {
  // Built once, ahead of the loop, and used by every sweep.
  fast_sweep::FastSweep fast(stores, settings.eta, settings.alpha);
  sweep_until_converged(settings, stores.state, [&] {
    count_sweep(stores.state);
    fast.present_every_pattern();
    halve_sumerror(stores.state);
  });
}

void sweep(const TrainingSettings& settings, TrainingStores& stores) {
  count_sweep(stores.state);
  for (std::size_t p = 0; p < stores.patterns.patterns(); ++p) {
    present_pattern(stores.weights, stores.patterns, p, stores.state);
    // A pattern with a NaN error changes no weights, but it has already made sumerror NaN, which
    // has_converged takes as the end.
    if (!output_errors_are_numbers(stores.state, p, stores.weights.outputs())) continue;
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

}  // namespace quendar
