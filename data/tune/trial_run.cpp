/*
 * Trains one network sweep by sweep, measures its validation error at checkpoints and keeps the
 * best weights seen. The training state lives in `stores`, which the fast sweep works on; each
 * sweep's error sum is halved and tested before it is reset for the next. Measuring reads the
 * weights in `stores`, so they are published first.
 */
#include "data/tune/trial_run.h"

#include <chrono>
#include <cmath>

#include "train/fast_sweep/fast_sweep.h"
#include "train/training_loop.h"
#include "train/training_stores.h"

namespace data::tune {

TrialResult run_trial(const TrialRun& run, const network::KernelRegistry& kernels) {
  const auto began = std::chrono::steady_clock::now();
  const network::NetworkShape shape{static_cast<std::int32_t>(run.patterns->inputs()), run.setting.hidden,
                                    static_cast<std::int32_t>(run.patterns->outputs())};
  const auto count = static_cast<std::int32_t>(run.patterns->patterns());
  train::TrainingStores stores{*run.patterns, *run.start, train::TrainingState(count, shape),
                               train::PreviousChanges(count, shape)};
  train::fast_sweep::SweepOptions options;
  options.instruction_set = kernels.instruction_set(shape);
  options.threads = 1;
  train::fast_sweep::FastSweep fast(stores, run.setting.eta, run.setting.alpha, options);
  train::TrainingState& state = stores.state;

  TrialResult result;
  result.budget = run.budget;
  // The start counts as the best at sweep 0, so patience runs from there and a trial that never
  // improves gives back its starting weights.
  result.best = run.validation->measure(stores.weights);
  result.best_weights = stores.weights;
  result.curve.push_back({0, result.best.error});
  result.end = TrialEnd::budget;
  for (std::int32_t sweep = 1; sweep <= run.budget; ++sweep) {
    train::count_sweep(state);
    fast.present_every_pattern();
    train::halve_sumerror(state);
    result.sweeps = sweep;
    // Tested before any measurement, so that a diverged sweep cannot replace the best weights kept
    // so far.
    if (std::isnan(state.sumerror)) {
      result.end = TrialEnd::diverged;
      break;
    }
    const bool converged = train::has_converged(state, run.error_tolerance);
    // With a checkpoint of 10 and a budget of 25, the measurements fall after sweeps 10, 20 and
    // 25.
    if (converged || sweep % run.checkpoint == 0 || sweep == run.budget) {
      fast.publish_weights();
      ValidationRows::Measure now = run.validation->measure(stores.weights);
      result.curve.push_back({sweep, now.error});
      if (now.error < result.best.error) {
        result.best = std::move(now);
        result.best_sweep = sweep;
        result.sumerror = state.sumerror;
        result.best_weights = stores.weights;
      }
      if (converged) {
        result.end = TrialEnd::converged;
        break;
      }
      // Patience is looked at only when measuring: with a checkpoint of 10, a patience of 25 and
      // the best at sweep 40, the trial ends at sweep 70, not 65.
      if (sweep - result.best_sweep >= run.patience) {
        result.end = TrialEnd::patience;
        break;
      }
    }
    train::reset_sumerror(state);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return result;
}

}  // namespace data::tune
