// A fast sweep asked to stop ends at one pattern boundary, every thread of
// its team at the same one: its weights are those of an independent plain
// computation run to that pattern, bit for bit, on every instruction-set
// path this build holds and this CPU runs.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "quendar_reference_training.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/training_loop.h"
#include "train/training_settings.h"
#include "train/training_stores.h"
#include "training_stores_of.h"

namespace {

using test_support::stores_of;
using train::TrainingSettings;
using train::TrainingStores;
using train::fast_sweep::FastSweep;
using train::fast_sweep::InstructionSet;
using train::fast_sweep::SweepOptions;
using train_test::Problem;
using train_test::ReferenceTraining;

std::size_t ix(int n) { return static_cast<std::size_t>(n); }

struct StopCase {
  const char* name;
  int patterns, inputs, hidden, outputs;
  std::size_t threads;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

// Inputs in [0, 1), targets in [0.1, 0.9], Eta 0.5, Alpha 0.9.
Problem problem_of(const StopCase& c) {
  std::mt19937 random(20270101u + static_cast<std::uint32_t>(c.hidden));
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), target(0.1f, 0.9f);
  std::vector<std::vector<float>> x(ix(c.patterns)), t(ix(c.patterns));
  for (int p = 0; p < c.patterns; ++p) {
    for (int i = 0; i < c.inputs; ++i) x[ix(p)].push_back(unit(random));
    for (int j = 0; j < c.outputs; ++j) t[ix(p)].push_back(target(random));
  }
  return train_test::make_problem(c.inputs, c.hidden, c.outputs, x, t, 0.5, 0.9);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every weight of the run's `WeightSet` against the reference, bit for bit.
void expect_weights_of(const ReferenceTraining& reference, TrainingStores& stores, const Problem& problem,
                       const std::string& where) {
  std::size_t differences = 0;
  auto check = [&](const char* store, float expected, float got) {
    if (same_bits(expected, got)) return;
    if (++differences <= 3) ADD_FAILURE() << where << ": " << store << " plain " << expected << ", fast " << got;
  };
  for (int k = 0; k < problem.hidden; ++k) {
    for (int i = 0; i < problem.inputs; ++i) check("w", reference.w[ix(i)][ix(k)], stores.weights.w(ix(i), ix(k)));
    for (int j = 0; j < problem.outputs; ++j) check("v", reference.v[ix(k)][ix(j)], stores.weights.v(ix(k), ix(j)));
    check("u1", reference.u1[ix(k)], stores.weights.u1(ix(k)));
  }
  for (int j = 0; j < problem.outputs; ++j) check("u2", reference.u2[ix(j)], stores.weights.u2(ix(j)));
  EXPECT_EQ(differences, 0u) << where << ": weights that differ";
}

class FastSweepStop : public testing::TestWithParam<StopCase> {};

// A stop asked for before a sweep ends it before its first pattern, after
// a whole sweep has given every previous change a value.
TEST_P(FastSweepStop, AskedBeforeTheSweepStopsBeforeItsFirstPattern) {
  const StopCase& c = GetParam();
  const Problem problem = problem_of(c);
  for (InstructionSet set : train::fast_sweep::runnable_instruction_sets()) {
    ReferenceTraining reference(problem);
    reference.draw_initial_weights();
    TrainingStores stores = stores_of(problem, reference);
    FastSweep fast(stores, problem.eta, problem.alpha, SweepOptions{set, c.threads});
    ASSERT_EQ(fast.threads(), c.threads) << "the team could not be started";
    EXPECT_EQ(fast.present_every_pattern(), ix(c.patterns));
    reference.sweep();
    std::atomic<bool> stop{true};
    EXPECT_EQ(fast.present_every_pattern(stop), 0u);
    fast.publish_weights();
    expect_weights_of(reference, stores, problem, std::string(train::fast_sweep::name_of(set)));
  }
}

// A stop asked for by another thread while the sweeps run: wherever it is
// taken, the weights are those of the sweeps before it and of the patterns
// of its own sweep before that boundary. A sweep takes milliseconds, so the
// stop lands inside one as a rule; a busy machine may land it at the start.
TEST_P(FastSweepStop, AskedDuringASweepStopsEveryThreadAtOneBoundary) {
  const StopCase& c = GetParam();
  const Problem problem = problem_of(c);
  for (InstructionSet set : train::fast_sweep::runnable_instruction_sets()) {
    for (int delay_us : {300, 1500}) {
      ReferenceTraining reference(problem);
      reference.draw_initial_weights();
      TrainingStores stores = stores_of(problem, reference);
      FastSweep fast(stores, problem.eta, problem.alpha, SweepOptions{set, c.threads});
      ASSERT_EQ(fast.threads(), c.threads) << "the team could not be started";
      std::atomic<bool> stop{false};
      std::thread asker([&stop, delay_us] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        stop.store(true, std::memory_order_relaxed);
      });
      int whole_sweeps = 0;
      std::size_t completed = 0;
      // Once the request is set, the next sweep stops before its first pattern.
      while ((completed = fast.present_every_pattern(stop)) == ix(c.patterns)) ++whole_sweeps;
      asker.join();
      fast.publish_weights();
      for (int n = 0; n < whole_sweeps; ++n) reference.sweep();
      reference.sweep(static_cast<int>(completed));
      expect_weights_of(reference, stores, problem,
                        std::string(train::fast_sweep::name_of(set)) + ", stopped after pattern " +
                            std::to_string(completed) + " of sweep " + std::to_string(whole_sweeps + 1));
      if (HasFailure()) return;
    }
  }
}

// One thread with the small-network kernels, one thread with the layer
// kernels, and teams whose hidden ranges are uneven.
INSTANTIATE_TEST_SUITE_P(
    Teams, FastSweepStop,
    testing::Values(StopCase{"SmallNetworkAlone", 400, 30, 20, 10, 1}, StopCase{"LayerKernelsAlone", 200, 40, 48, 5, 1},
                    StopCase{"TeamOfTwo", 150, 20, 40, 9, 2}, StopCase{"TeamOfFour", 150, 24, 70, 17, 4}),
    [](const testing::TestParamInfo<StopCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
