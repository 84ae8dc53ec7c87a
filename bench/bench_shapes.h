/*
 * Turns a row of fixed sizes into settings and filled stores, then runs single sweeps over those
 * stores, plain or fast. Both sweeps train the stores in place, so repeated calls continue from
 * the weights the last one left. The timing helpers reduce repeated runs to one figure.
 */
#pragma once

// The bench's shapes and stores, and the sweeps and figures its programs
// share. Inputs uniform in [0, 1), targets in [0.1, 0.9], Eta 0.5, Alpha 0.9,
// initial weights from the generator.

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "train/fast_sweep/fast_sweep.h"
#include "train/training_loop.h"
#include "train/training_settings.h"
#include "train/training_stores.h"
#include "train/uniform_generator.h"
#include "train/weight_initialisation.h"

namespace train_bench {

using train::TrainingSettings;
using train::TrainingStores;
using train::fast_sweep::FastSweep;
using train::fast_sweep::SweepOptions;
using Clock = std::chrono::steady_clock;

struct Shape {
  const char* name;
  int patterns, inputs, hidden, outputs;
  // One weight per input-hidden and hidden-output pair, plus one per hidden and output unit: S1
  // gives (30 + 10 + 1) * 20 + 10 = 830.
  double weights() const { return static_cast<double>((inputs + outputs + 1) * hidden + outputs); }
};

// Order matters: sweep_bench picks entries by index 0 to 4, and its memory table takes the last
// two.
constexpr Shape shapes[] = {{"S1", 10, 30, 20, 10},
                            {"S2", 150, 4, 20, 3},
                            {"S3", 1000, 64, 64, 10},
                            {"S4", 200, 256, 256, 32},
                            {"S5", 100, 1024, 1024, 64}};

inline TrainingSettings settings_for(const Shape& shape) {
  TrainingSettings settings;
  // The benches pass 0.5 and 0.9 to FastSweep as literals, so a change here must be made there
  // too.
  settings.eta = 0.5;
  settings.alpha = 0.9;
  settings.shape = {shape.inputs, shape.hidden, shape.outputs};
  settings.patterns = shape.patterns;
  return settings;
}

inline std::unique_ptr<TrainingStores> stores_for(const Shape& shape) {
  auto stores = std::make_unique<TrainingStores>(train::allocate_stores(settings_for(shape)));
  // The fixed seed gives each call for a shape the same patterns; reordering the draws below would
  // change them.
  std::mt19937 random(2026);
  std::uniform_real_distribution<float> input(0.0f, 1.0f), target(0.1f, 0.9f);
  for (int p = 0; p < shape.patterns; ++p) {
    for (int i = 0; i < shape.inputs; ++i) stores->patterns.x(p, i) = input(random);
    for (int j = 0; j < shape.outputs; ++j) stores->patterns.t(p, j) = target(random);
  }
  train::UniformGenerator generator = train::seed_generator();
  train::draw_random_weights(generator, stores->weights);
  return stores;
}

// `fast` must be built over these same `stores`, whose state is updated here around its
// presentations.
inline void fast_sweep_once(FastSweep& fast, TrainingStores& stores) {
  train::count_sweep(stores.state);
  fast.present_every_pattern();
  // Halving must precede the reset, which discards the sum.
  train::halve_sumerror(stores.state);
  train::reset_sumerror(stores.state);
}

inline void plain_sweep_once(const TrainingSettings& settings, TrainingStores& stores) {
  train::sweep(settings, stores);
  train::reset_sumerror(stores.state);
}

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sorts its own copy, so the caller's order survives. Needs at least one value; 4, 1, 3, 2 gives
// 2.5.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace train_bench
