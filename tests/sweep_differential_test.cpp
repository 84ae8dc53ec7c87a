// The fast sweep against the plain loop, side by side on the same problems
// (sweep_side_by_side.h): every store bit for bit after every sweep, for
// each instruction-set path this build holds and this CPU runs, and for
// several thread counts whatever the machine's cores.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "cpu_instruction_sets.h"
#include "network/forward_pass.h"
#include "network/layer_outputs.h"
#include "predict/dataset_table.h"
#include "predict/network_outputs.h"
#include "sweep_side_by_side.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/training_loop.h"
#include "train/training_settings.h"
#include "train/training_stores.h"

namespace {

using train::TrainingSettings;
using train::TrainingStores;
using train::fast_sweep::FastSweep;
using train::fast_sweep::InstructionSet;
using train::fast_sweep::SweepOptions;

constexpr float infinity = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

using Problem = test_support::SweepProblem;
using test_support::count;
using test_support::expect_same_stores;
using test_support::expect_same_sweeps;
using test_support::expect_same_table;
using test_support::expect_same_usual_stores;
using test_support::same_value;
using test_support::settings_of;
using test_support::stores_of;

// Random inputs in [0, 1), targets in [0.1, 0.9] and weights in (-1, 1).
Problem random_problem(std::string name, std::uint32_t seed, int patterns, int inputs, int hidden, int outputs,
                       double eta, double alpha, float weight_scale = 1.0f) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), target(0.1f, 0.9f), weight(-1.0f, 1.0f);
  Problem problem{std::move(name), settings_of(patterns, inputs, hidden, outputs, eta, alpha), {}, {}, {}, {}, {}, {}};
  std::size_t P = count(patterns), I = count(inputs), H = count(hidden), O = count(outputs);
  for (std::size_t n = 0; n < P * I; ++n) problem.x.push_back(unit(random));
  for (std::size_t n = 0; n < P * O; ++n) problem.t.push_back(target(random));
  for (std::size_t n = 0; n < H * I; ++n) problem.w.push_back(weight(random) * weight_scale);
  for (std::size_t n = 0; n < O * H; ++n) problem.v.push_back(weight(random) * weight_scale);
  for (std::size_t n = 0; n < H; ++n) problem.u1.push_back(weight(random) * weight_scale);
  for (std::size_t n = 0; n < O; ++n) problem.u2.push_back(weight(random) * weight_scale);
  return problem;
}

// Runs the plain loop and the fast sweep whose team takes the sizes given,
// one a sweep, without publishing between sweeps: so the weights and the
// previous changes stay in the sweep's layout while the team changes size.
// After every sweep the stores that keep their usual layout are compared,
// and every store once the sweep publishes; a second schedule then goes on
// from the published stores.
void expect_same_sweeps_on_a_changing_team(const Problem& problem, const std::vector<std::size_t>& sizes) {
  // The resizes the schedule asks for, and the first team of the second half.
  std::size_t resizes = 0;
  for (std::size_t n = 1; n < sizes.size(); ++n) resizes += sizes[n] != sizes[n - 1] ? 1 : 0;
  for (InstructionSet set : train::fast_sweep::runnable_instruction_sets()) {
    TrainingStores plain = stores_of(problem);
    TrainingStores fast_stores = stores_of(problem);
    for (std::size_t half = 0; half < 2; ++half) {
      std::vector<std::size_t> schedule = sizes;
      if (half == 1) std::reverse(schedule.begin(), schedule.end());
      FastSweep fast(fast_stores, problem.settings.eta, problem.settings.alpha, SweepOptions{set, 0, schedule});
      for (std::size_t n = 0; n < schedule.size(); ++n) {
        train::sweep(problem.settings, plain);
        train::count_sweep(fast_stores.state);
        fast.present_every_pattern();
        train::halve_sumerror(fast_stores.state);
        const std::string where = problem.name + ", " + train::fast_sweep::name_of(set) + ", " +
                                  std::to_string(fast.threads()) + " threads, sweep " +
                                  std::to_string(half * schedule.size() + n + 1);
        EXPECT_EQ(fast.threads(), schedule[n]) << where;
        expect_same_usual_stores(plain, fast_stores, where);
        if (::testing::Test::HasFailure()) return;
        train::reset_sumerror(plain.state);
        train::reset_sumerror(fast_stores.state);
      }
      EXPECT_EQ(fast.resizes(), resizes) << problem.name;
      fast.publish();
      expect_same_stores(plain, fast_stores, problem.name + ", published after the schedule");
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// A stop asked for while the team is resized takes effect once the resize
// is done, at the first pattern boundary: the sweep completes no pattern,
// the weights put back are those of the sweeps before it, in the layout of
// the new team, and the sweep can go on from there.
TEST(SweepDifferential, AStopAskedDuringAResizeTakesEffectAfterIt) {
  const Problem problem = random_problem("40-135-21", 79, 3, 40, 135, 21, 0.5, 0.9);
  for (InstructionSet set : train::fast_sweep::runnable_instruction_sets()) {
    TrainingStores plain = stores_of(problem);
    TrainingStores fast_stores = stores_of(problem);
    FastSweep fast(fast_stores, problem.settings.eta, problem.settings.alpha, SweepOptions{set, 0, {4, 7, 7, 2}});
    const std::atomic<bool> stop{true};
    const std::string where = std::string(train::fast_sweep::name_of(set));
    // A whole sweep of each, as the training loop makes it.
    auto sweep_both = [&] {
      train::reset_sumerror(plain.state);
      train::reset_sumerror(fast_stores.state);
      train::sweep(problem.settings, plain);
      train::count_sweep(fast_stores.state);
      EXPECT_EQ(fast.present_every_pattern(), 3u) << where;
      train::halve_sumerror(fast_stores.state);
    };
    for (int n = 0; n < 3; ++n) sweep_both();
    // The fourth sweep resizes from 7 threads to 2, and stops.
    EXPECT_EQ(fast.present_every_pattern(stop), 0u) << where;
    EXPECT_EQ(fast.threads(), 2u) << where;
    EXPECT_EQ(fast.resizes(), 2u) << where;
    fast.publish_weights();
    expect_same_table("w", plain.weights.input_to_hidden(), fast_stores.weights.input_to_hidden(), where);
    expect_same_table("v", plain.weights.hidden_to_output(), fast_stores.weights.hidden_to_output(), where);
    expect_same_table("u1", plain.weights.u1_weights(), fast_stores.weights.u1_weights(), where);
    // The sweep that goes on after the stop takes up where it was.
    sweep_both();
    fast.publish();
    expect_same_stores(plain, fast_stores, where + ", the sweep after the stop");
    if (HasFailure()) return;
  }
}

TEST(SweepDifferential, EveryPathIsSeen) {
  // The build on x86-64 holds the wide paths; say so when this CPU cannot
  // run one, whose kernels the gate then does not hold here.
  std::vector<InstructionSet> sets = train::fast_sweep::runnable_instruction_sets();
  ASSERT_FALSE(sets.empty());
  EXPECT_EQ(sets.front(), InstructionSet::portable);
  std::string not_run;
#if defined(QV_HAS_AVX2_KERNELS)
  if (!test_support::avx2_runs_here()) not_run += " avx2";
#endif
#if defined(QV_HAS_AVX512_KERNELS)
  if (!test_support::avx512_runs_here()) not_run += " avx512";
#endif
  if (!not_run.empty()) GTEST_SKIP() << "this CPU does not run the path of" << not_run << ", which the build holds";
  if (sets.size() == 1) GTEST_SKIP() << "only the portable path runs here";
}

TEST(SweepDifferential, RandomShapes) {
  std::mt19937 random(20261223);
  std::uniform_int_distribution<int> patterns(0, 5), inputs(0, 37), hidden(0, 41), outputs(0, 19);
  std::uniform_real_distribution<double> eta(0.0, 2.0), alpha(0.0, 0.99);
  for (int n = 0; n < 60; ++n) {
    Problem problem =
        random_problem("random " + std::to_string(n), static_cast<std::uint32_t>(random()), patterns(random),
                       inputs(random), hidden(random), outputs(random), eta(random), alpha(random));
    expect_same_sweeps(problem, 3);
    if (HasFailure()) return;
  }
}

TEST(SweepDifferential, CountsOfZeroAndOneAndLaneTails) {
  struct Shape {
    int patterns, inputs, hidden, outputs;
  };
  for (Shape s : {Shape{0, 3, 5, 2}, Shape{1, 0, 5, 2}, Shape{2, 3, 0, 2}, Shape{2, 3, 5, 0}, Shape{1, 1, 1, 1},
                  Shape{3, 1, 3, 7}, Shape{2, 5, 17, 1}, Shape{2, 9, 33, 7}, Shape{1, 4, 20, 3}, Shape{2, 31, 65, 9},
                  Shape{1, -2, 4, 3}, Shape{-1, 2, 2, 2}}) {
    std::string name = std::to_string(s.patterns) + " patterns " + std::to_string(s.inputs) + "-" +
                       std::to_string(s.hidden) + "-" + std::to_string(s.outputs);
    expect_same_sweeps(random_problem(name, 7, s.patterns, s.inputs, s.hidden, s.outputs, 0.5, 0.9), 3);
    if (HasFailure()) return;
  }
}

// Every layout of a small network's hidden layer on one thread: each count
// of hidden neurons up to one past the largest small network, with each
// count of outputs up to one past the small network's, so that every
// vector's tail and every pair of outputs meets the plain loop.
TEST(SweepDifferential, SmallNetworksOfEveryHiddenCount) {
  for (int hidden = 1; hidden <= static_cast<int>(network::small_network_hidden) + 1; ++hidden) {
    for (int outputs = 1; outputs <= static_cast<int>(network::small_network_outputs) + 1; ++outputs) {
      for (int inputs : {1, 6}) {
        const std::string name =
            "small " + std::to_string(inputs) + "-" + std::to_string(hidden) + "-" + std::to_string(outputs);
        // Eta and Alpha whose products round, so that a product in
        // another order shows.
        expect_same_sweeps(
            random_problem(name, 83 + static_cast<std::uint32_t>(hidden), 3, inputs, hidden, outputs, 0.3, 0.7), 2,
            {1});
        if (HasFailure()) return;
      }
    }
  }
}

TEST(SweepDifferential, EtaAndAlphaValues) {
  for (double eta : {0.0, 0.5, 1e-30, 3.0, 1e30}) {
    for (double alpha : {0.0, 0.9, -0.5, 1.5}) {
      std::string name = "Eta " + std::to_string(eta) + " Alpha " + std::to_string(alpha);
      expect_same_sweeps(random_problem(name, 11, 3, 6, 13, 5, eta, alpha), 4);
      if (HasFailure()) return;
    }
  }
}

// Bias weights that put net inputs where the logistic is hardest: results
// that are subnormal singles, exponentials that overflow, infinities and
// values that are not numbers; targets that are not numbers; inputs and
// weights that run away to infinity.
TEST(SweepDifferential, OutputsDrivenToZeroOneAndNotANumber) {
  const float net_inputs[] = {-88.5f,    -95.0f,   -103.5f,      -104.5f, -120.0f, -709.0f, -710.0f, -1e30f,
                              -infinity, infinity, not_a_number, 36.0f,   38.0f,   699.0f,  701.0f,  745.0f,
                              1e30f,     -87.0f,   -86.9f,       -87.3f,  -87.4f,  0.0f,    -0.0f,   1e-40f};
  Problem problem = random_problem("extreme net inputs", 13, 3, 4, 24, 24, 0.5, 0.9);
  for (std::size_t k = 0; k < 24; ++k) problem.u1[k] = net_inputs[k];
  for (std::size_t j = 0; j < 24; ++j) problem.u2[j] = net_inputs[23 - j];
  expect_same_sweeps(problem, 3);

  Problem targets = random_problem("targets not numbers", 17, 4, 3, 9, 4, 0.5, 0.9);
  targets.t[1] = not_a_number;
  targets.t[6] = infinity;
  targets.t[9] = -infinity;
  expect_same_sweeps(targets, 3);

  Problem runaway = random_problem("runaway weights", 19, 3, 5, 11, 3, 1e30, 0.95, 1e8f);
  runaway.x[2] = 1e30f;
  runaway.x[7] = -infinity;
  expect_same_sweeps(runaway, 4);

  Problem large = random_problem("large Eta", 23, 4, 7, 19, 6, 40.0, 0.95);
  expect_same_sweeps(large, 6);
}

// Net inputs from below -110 to above 700 straight into the logistic of the
// output neurons (no hidden neurons), including those whose result lies
// closest to a rounding boundary of single precision.
TEST(SweepDifferential, LogisticOverItsWholeRange) {
  std::mt19937 random(29);
  std::uniform_real_distribution<float> wide_range(-115.0f, 760.0f), near(-20.0f, 20.0f);
  std::vector<float> net_inputs;
  for (int n = 0; n < 30000; ++n) net_inputs.push_back(wide_range(random));
  for (int n = 0; n < 30000; ++n) net_inputs.push_back(near(random));
  // The net inputs, among many, whose double result is nearest to half-way
  // between two singles, found by an independent plain search.
  std::vector<std::pair<double, float>> nearest;
  for (int n = 0; n < 3000000; ++n) {
    float s = near(random);
    double q = 1.0 / (1.0 + std::exp(-static_cast<double>(s)));
    float down = static_cast<float>(q);
    float other = static_cast<double>(down) < q ? std::nextafter(down, 2.0f) : std::nextafter(down, -1.0f);
    double midpoint = (static_cast<double>(down) + static_cast<double>(other)) / 2.0;
    double distance = std::fabs(q - midpoint) / q;
    if (distance < 0x1p-40) nearest.push_back({distance, s});
  }
  for (const auto& hard : nearest) net_inputs.push_back(hard.second);
  // Both sides of the net inputs whose result is certain, +0 or 1, and of
  // those whose result is a subnormal single.
  for (float edge : {-105.0f, -104.0f, -103.9f, -104.1f, -87.0f, -87.3f, 700.0f, 87.0f}) {
    net_inputs.push_back(edge);
    net_inputs.push_back(std::nextafter(edge, -infinity));
    net_inputs.push_back(std::nextafter(edge, infinity));
  }
  Problem problem{
      "logistic range", settings_of(1, 0, 0, static_cast<int>(net_inputs.size()), 0.0, 0.0), {}, {}, {}, {}, {},
      net_inputs};
  problem.t.assign(net_inputs.size(), 0.5f);
  expect_same_sweeps(problem, 1);
}

// The fast logistic relies on the C library's exp keeping its documented
// error bound of 1 ulp; held here against the wider long double exp.
TEST(SweepDifferential, TheCLibraryExpKeepsItsDocumentedBound) {
  if (std::numeric_limits<long double>::digits < 64) GTEST_SKIP() << "no wider long double to compare with";
  std::mt19937 random(41);
  std::uniform_real_distribution<double> arguments(-700.0, 105.5);
  for (int n = 0; n < 200000; ++n) {
    double a = static_cast<double>(static_cast<float>(arguments(random)));
    long double exact = std::exp(static_cast<long double>(a));
    double value = std::exp(a);
    long double ulp = static_cast<long double>(std::nextafter(value, INFINITY) - value);
    ASSERT_LE(std::fabs(static_cast<long double>(value) - exact), ulp) << "exp(" << a << ")";
  }
}

// The prediction program's forward computation, on every path and by the
// automatic choice, gives the outputs of the plain forward pass; and with
// Eta and Alpha of zero (no weight changes) the outputs the fast sweep
// presents.
TEST(SweepDifferential, ThePredictionProgramComputesTheSameOutputs) {
  const float net_inputs[] = {-95.0f, -710.0f, infinity, -infinity, not_a_number, 40.0f, -88.0f, 3.0f};
  // Six growing shapes, and two whose layers take every kind of block of
  // rows of the wider sets (up to four blocks of sixteen, and a pass of
  // whole blocks with rows left).
  struct Shape {
    int inputs, hidden, outputs;
  };
  std::vector<Shape> shapes;
  for (int n = 0; n < 6; ++n) shapes.push_back({5 * n + 1, 7 * n + 3, 2 * n + 1});
  shapes.push_back({40, 70, 21});
  shapes.push_back({17, 45, 133});
  for (int shape = 0; shape < static_cast<int>(shapes.size()); ++shape) {
    const Shape& sizes = shapes[static_cast<std::size_t>(shape)];
    Problem problem = random_problem("forward " + std::to_string(shape), 43 + static_cast<std::uint32_t>(shape),
                                     3 + shape, sizes.inputs, sizes.hidden, sizes.outputs, 0.0, 0.0);
    for (std::size_t k = 0; k < problem.u1.size() && k < 8; k += 2) problem.u1[k] = net_inputs[k];
    for (std::size_t j = 0; j < problem.u2.size() && j < 8; j += 3) problem.u2[j] = net_inputs[7 - j];
    predict::DatasetTable datasets(problem.settings.patterns, problem.settings.shape.inputs);
    const std::size_t I = count(problem.settings.shape.inputs);
    for (std::size_t d = 0; d < datasets.datasets(); ++d)
      for (std::size_t i = 0; i < I; ++i) datasets.inputs(d)[i] = problem.x[d * I + i];
    TrainingStores plain = stores_of(problem);
    for (std::size_t d = 0; d < datasets.datasets(); ++d)
      network::forward_pass(plain.weights, datasets.inputs(d), plain.state.hidden_outputs(d), plain.state.outputs(d));
    // The automatic choice, and each set named.
    std::vector<network::KernelRegistry> registries{network::KernelRegistry()};
    for (InstructionSet set : train::fast_sweep::runnable_instruction_sets()) registries.emplace_back(set);
    for (const network::KernelRegistry& kernels : registries) {
      const std::string where =
          problem.name + ", " + train::fast_sweep::name_of(kernels.instruction_set(problem.settings.shape));
      predict::NetworkOutputs outputs(problem.settings.patterns, problem.settings.shape);
      predict::compute_outputs(plain.weights, datasets, outputs, kernels);
      for (std::size_t d = 0; d < datasets.datasets(); ++d) {
        std::span<float> o = plain.state.outputs(d), h = plain.state.hidden_outputs(d);
        for (std::size_t j = 0; j < o.size(); ++j)
          EXPECT_TRUE(same_value(o[j], outputs.outputs(d)[j])) << where << " o " << d << "," << j;
        for (std::size_t k = 0; k < h.size(); ++k)
          EXPECT_TRUE(same_value(h[k], outputs.hidden_outputs(d)[k])) << where << " h " << d << "," << k;
      }
    }
    for (InstructionSet set : train::fast_sweep::runnable_instruction_sets()) {
      TrainingStores stores = stores_of(problem);
      FastSweep fast(stores, 0.0, 0.0, SweepOptions{set, 1});
      fast.present_every_pattern();
      expect_same_table("h", plain.state.h_store(), stores.state.h_store(), problem.name);
      expect_same_table("o", plain.state.o_store(), stores.state.o_store(), problem.name);
    }
  }
}

// Shapes large enough that every thread of the team has neurons of its own.
TEST(SweepDifferential, LargerShapesOnSeveralThreads) {
  expect_same_sweeps(random_problem("70-130-33", 31, 3, 70, 130, 33, 0.5, 0.9), 3);
  expect_same_sweeps(random_problem("256-96-40", 37, 2, 256, 96, 40, 0.25, 0.5), 2);
}

// Every size of team, from one thread to more threads than the hidden
// layer has ranges: 135 hidden neurons are eight ranges of 16 and one of 7,
// 21 outputs two ranges of 8 and one of 5.
TEST(SweepDifferential, EveryTeamSize) {
  expect_same_sweeps(random_problem("40-135-21", 47, 3, 40, 135, 21, 0.5, 0.9), 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
}

// A team that changes size between sweeps, the weights and the previous
// changes staying in the sweep's layout meanwhile: the bits of a team that
// never changes.
TEST(SweepDifferential, ATeamThatChangesSizeBetweenSweeps) {
  const std::vector<std::size_t> sizes{1, 4, 2, 9, 9, 1, 3, 11, 5, 1, 6, 2, 7};
  expect_same_sweeps_on_a_changing_team(random_problem("40-135-21", 53, 3, 40, 135, 21, 0.5, 0.9), sizes);
  // One and two tiles of hidden neurons (the small network's kernels take
  // the whole layer as one tile alone), a layer of no hidden neurons, and
  // no patterns.
  expect_same_sweeps_on_a_changing_team(random_problem("9-30-3", 59, 4, 9, 30, 3, 0.5, 0.9), {2, 1, 1, 2, 1});
  expect_same_sweeps_on_a_changing_team(random_problem("9-13-3", 61, 4, 9, 13, 3, 0.5, 0.9), {3, 1, 2});
  expect_same_sweeps_on_a_changing_team(random_problem("5-0-3", 67, 2, 5, 0, 3, 0.5, 0.9), {1, 3, 2});
  expect_same_sweeps_on_a_changing_team(random_problem("no patterns", 71, 0, 5, 40, 3, 0.5, 0.9), {4, 1, 2});
  // Values that are not numbers and runaway weights, on a changing team.
  Problem runaway = random_problem("runaway weights", 73, 3, 20, 70, 9, 1e30, 0.95, 1e8f);
  runaway.t[4] = not_a_number;
  expect_same_sweeps_on_a_changing_team(runaway, {5, 2, 1, 5, 3});
}

}  // namespace
