// The training loop of the program, in-process, against the independent
// reference computation; the random initial weights against the values the
// seeded generator is known to give.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "quendar_reference_training.h"
#include "train/training_loop.h"
#include "train/training_settings.h"
#include "train/training_stores.h"
#include "train/uniform_generator.h"
#include "train/weight_initialisation.h"

namespace {

using train::TrainingSettings;
using train::TrainingStores;
using train_test::make_problem;
using train_test::Problem;
using train_test::ReferenceTraining;

// Both the allocation and the sweeps take their settings from here, so the shape and pattern count
// always match the stores. Fields not assigned keep the defaults of TrainingSettings.
TrainingSettings settings_for(const Problem& problem) {
  TrainingSettings settings;
  settings.eta = problem.eta;
  settings.alpha = problem.alpha;
  settings.shape = {problem.inputs, problem.hidden, problem.outputs};
  settings.patterns = problem.patterns();
  return settings;
}

// The program's stores holding the problem's patterns and the reference's weights.
TrainingStores stores_for(const Problem& problem, const ReferenceTraining& reference) {
  // The stores must be sized from the same problem, since the loops below index them by the
  // lengths of its vectors without checking bounds themselves.
  TrainingStores stores = train::allocate_stores(settings_for(problem));
  for (std::size_t p = 0; p < problem.x.size(); ++p) {
    for (std::size_t i = 0; i < problem.x[p].size(); ++i) stores.patterns.x(p, i) = problem.x[p][i];
    for (std::size_t j = 0; j < problem.t[p].size(); ++j) stores.patterns.t(p, j) = problem.t[p][j];
  }
  // The counts come from u1, w and u2 rather than from a row of v, because a problem with no
  // hidden neurons has no such row. In that case this loop does not run and the u2 weights are
  // still copied below.
  for (std::size_t k = 0; k < reference.u1.size(); ++k) {
    for (std::size_t i = 0; i < reference.w.size(); ++i) stores.weights.w(i, k) = reference.w[i][k];
    for (std::size_t j = 0; j < reference.u2.size(); ++j) stores.weights.v(k, j) = reference.v[k][j];
    stores.weights.u1(k) = reference.u1[k];
  }
  for (std::size_t j = 0; j < reference.u2.size(); ++j) stores.weights.u2(j) = reference.u2[j];
  return stores;
}

// Bit for bit: the same single values, NaN included.
::testing::AssertionResult same_single(float expected, float actual) {
  // Comparing bytes is stricter than ==: 0.0 and -0.0 count as different, and two NaNs match only
  // if their bits are the same. With == a NaN would never match, and the case with a NaN target
  // could not pass.
  if (std::memcmp(&expected, &actual, sizeof(float)) == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << expected << ", got " << actual;
}

// Compares the weights, the per-pattern results and the remembered changes after a sweep. The
// checks are EXPECT, not ASSERT, so one run lists each differing element with its indices, which
// helps to see where a deviation starts. Problem, reference and stores must share one shape, as
// the sizes are taken from the problem alone.
void expect_same_state(const Problem& problem, const ReferenceTraining& reference, const TrainingStores& stores) {
  auto P = problem.x.size(), I = static_cast<std::size_t>(problem.inputs), H = static_cast<std::size_t>(problem.hidden),
       O = static_cast<std::size_t>(problem.outputs);
  for (std::size_t k = 0; k < H; ++k) {
    for (std::size_t i = 0; i < I; ++i)
      EXPECT_TRUE(same_single(reference.w[i][k], stores.weights.w(i, k))) << "w " << i << "," << k;
    for (std::size_t j = 0; j < O; ++j)
      EXPECT_TRUE(same_single(reference.v[k][j], stores.weights.v(k, j))) << "v " << k << "," << j;
    EXPECT_TRUE(same_single(reference.u1[k], stores.weights.u1(k))) << "u1 " << k;
  }
  for (std::size_t j = 0; j < O; ++j) EXPECT_TRUE(same_single(reference.u2[j], stores.weights.u2(j))) << "u2 " << j;
  for (std::size_t p = 0; p < P; ++p) {
    for (std::size_t j = 0; j < O; ++j) {
      EXPECT_TRUE(same_single(reference.o[p][j], stores.state.o(p, j))) << "o " << p << "," << j;
      EXPECT_TRUE(same_single(reference.e[p][j], stores.state.e(p, j))) << "e " << p << "," << j;
      EXPECT_TRUE(same_single(reference.d2[p][j], stores.state.d2(p, j))) << "d2 " << p << "," << j;
      // The remembered changes are indexed by pattern as well as by weight, so mixing up two
      // patterns' histories shows here even while the weights still agree.
      EXPECT_TRUE(same_single(reference.du2[p][j], stores.previous_changes.du2(p, j))) << "du2 " << p << "," << j;
    }
    for (std::size_t k = 0; k < H; ++k) {
      EXPECT_TRUE(same_single(reference.h[p][k], stores.state.h(p, k))) << "h " << p << "," << k;
      EXPECT_TRUE(same_single(reference.d1[p][k], stores.state.d1(p, k))) << "d1 " << p << "," << k;
      EXPECT_TRUE(same_single(reference.du1[p][k], stores.previous_changes.du1(p, k))) << "du1 " << p << "," << k;
      // Mind the index order: the changes run pattern, hidden, input, whereas the weight itself is
      // w(input, hidden).
      for (std::size_t i = 0; i < I; ++i)
        EXPECT_TRUE(same_single(reference.dw[p][k][i], stores.previous_changes.dw(p, k, i)))
            << "dw " << p << "," << k << "," << i;
      for (std::size_t j = 0; j < O; ++j)
        EXPECT_TRUE(same_single(reference.dv[p][k][j], stores.previous_changes.dv(p, k, j)))
            << "dv " << p << "," << k << "," << j;
    }
  }
}

// One parameter set for the sweep test. The name becomes the last part of the test's name, so it
// must be unique in the suite and made of letters and digits, as GoogleTest requires.
struct SweepCase {
  const char* name;
  Problem problem;
  int sweeps;
};

class TrainingSweeps : public ::testing::TestWithParam<SweepCase> {};

// Reference and program start from the same drawn weights and advance in step. Comparing after
// each sweep, not just at the end, ties a deviation to the first sweep that shows it.
TEST_P(TrainingSweeps, MatchTheReferenceBitForBit) {
  const SweepCase& c = GetParam();
  ReferenceTraining reference(c.problem);
  reference.draw_initial_weights();
  TrainingStores stores = stores_for(c.problem, reference);
  TrainingSettings settings = settings_for(c.problem);
  for (int n = 1; n <= c.sweeps; ++n) {
    double expected_sumerror = reference.sweep();
    train::sweep(settings, stores);
    // Starting n at 1 makes it the number of sweeps done so far, which is what both counters must
    // hold.
    EXPECT_EQ(stores.state.iteration_count, n);
    EXPECT_EQ(stores.state.progress_counter, static_cast<double>(n));
    // NaN compares unequal even to itself, so EXPECT_EQ would fail on a correct result. For the
    // sum it is enough that both are NaN; the bits are not compared.
    if (std::isnan(expected_sumerror))
      EXPECT_TRUE(std::isnan(stores.state.sumerror)) << "sweep " << n;
    else
      EXPECT_EQ(stores.state.sumerror, expected_sumerror) << "sweep " << n;
    expect_same_state(c.problem, reference, stores);
    // The reset comes after the check because it clears the sum just compared. The next round is
    // again compared with the sum of a single reference sweep.
    train::reset_sumerror(stores.state);
  }
}

const float nan_value = std::numeric_limits<float>::quiet_NaN();

// The arguments of make_problem are inputs, hidden neurons, outputs, the input patterns, the
// targets, Eta and Alpha. Each inner list must be as long as the input or output count, and there
// must be as many targets as patterns.
INSTANTIATE_TEST_SUITE_P(
    Loop, TrainingSweeps,
    ::testing::Values(
        // Two patterns with momentum: each pattern's own previous change counts.
        SweepCase{"TwoPatternsTwoHiddenOneOutput",
                  make_problem(2, 2, 1, {{0.25f, 0.75f}, {1.0f, -0.5f}}, {{0.9f}, {0.1f}}, 0.7, 0.6), 2},
        SweepCase{"ThreePatternsThreeHiddenTwoOutputs",
                  make_problem(2, 3, 2, {{0.1f, 0.2f}, {0.9f, 0.4f}, {0.3f, 0.8f}},
                               {{1.0f, 0.0f}, {0.0f, 1.0f}, {0.5f, 0.5f}}, 0.45, 0.9),
                  3},
        SweepCase{"OnePatternOneOutput", make_problem(3, 2, 1, {{1.0f, 0.5f, -1.0f}}, {{0.25f}}, 1.5, 0.3), 2},
        // Eta of zero changes nothing, whatever Alpha is.
        SweepCase{"EtaZero",
                  make_problem(2, 2, 2, {{0.3f, 0.6f}, {0.8f, 0.1f}}, {{0.0f, 1.0f}, {1.0f, 0.0f}}, 0.0, 0.9), 2},
        // A target that is not a number: its pattern changes nothing, the other trains.
        SweepCase{"TargetNotANumber",
                  make_problem(2, 2, 2, {{0.3f, 0.6f}, {0.8f, 0.1f}}, {{nan_value, 1.0f}, {1.0f, 0.0f}}, 0.5, 0.5), 2},
        SweepCase{"NoHiddenNeurons", make_problem(2, 0, 2, {{0.3f, 0.6f}}, {{0.2f, 0.7f}}, 0.5, 0.5), 2},
        SweepCase{"LargeEta", make_problem(2, 2, 1, {{5.0f, -3.0f}, {-4.0f, 2.0f}}, {{1.0f}, {0.0f}}, 40.0, 0.95), 4}),
    [](const ::testing::TestParamInfo<SweepCase>& test) { return test.param.name; });

TEST(TrainingLoop, PerPatternMomentumDiffersFromTheChangeOfThePatternBefore) {
  // With two patterns and Alpha > 0, the second sweep's change for pattern A
  // carries Alpha times A's own first-sweep change; had it taken B's, the
  // weights would differ from the reference.
  Problem two = make_problem(1, 1, 1, {{1.0f}, {-1.0f}}, {{0.9f}, {0.1f}}, 0.5, 0.9);
  ReferenceTraining reference(two);
  reference.draw_initial_weights();
  TrainingStores stores = stores_for(two, reference);
  TrainingSettings settings = settings_for(two);
  reference.sweep();
  train::sweep(settings, stores);
  // Both changes are copied now because the second sweep overwrites them in the stores.
  float du2_a = stores.previous_changes.du2(0, 0);
  float du2_b = stores.previous_changes.du2(1, 0);
  // If the two changes were equal, taking the wrong pattern's change would give the same result
  // and the test would prove nothing, so it stops here.
  ASSERT_NE(du2_a, du2_b);
  train::reset_sumerror(stores.state);
  train::sweep(settings, stores);
  reference.sweep();
  // Eta times the new delta plus Alpha times the old change, worked out in double and rounded to
  // single once at the end. Rounding the products separately could differ in the last bit. d2 must
  // be read after the second sweep, du2_a before it.
  float expected_a =
      static_cast<float>(0.5 * static_cast<double>(stores.state.d2(0, 0)) + 0.9 * static_cast<double>(du2_a));
  EXPECT_TRUE(same_single(expected_a, stores.previous_changes.du2(0, 0)));
  expect_same_state(two, reference, stores);
}

TEST(TrainingLoop, SumerrorIsHalfTheSumOfSquaredErrors) {
  // All weights zero: every output is 0.5, the error of a target of 1 is 0.5.
  Problem one = make_problem(1, 1, 1, {{1.0f}}, {{1.0f}}, 0.5, 0.9);
  // The stores are filled by hand instead of through stores_for, which would bring in the
  // reference's drawn weights.
  TrainingStores stores = train::allocate_stores(settings_for(one));
  stores.patterns.x(0, 0) = 1.0f;
  stores.patterns.t(0, 0) = 1.0f;
  train::sweep(settings_for(one), stores);
  // Half of 0.5 squared. All numbers in this test are sums of few powers of two, so exact
  // comparison is justified.
  EXPECT_EQ(stores.state.sumerror, 0.125);
  // The hidden delta comes from the output weight as just changed (0.03125),
  // not from the zero weight before the change.
  EXPECT_EQ(stores.weights.v(0, 0), 0.03125f);
  // Eta 0.5 times the output delta 0.125, with no further factor.
  EXPECT_EQ(stores.weights.u2(0), 0.0625f);
  // 0.5 * (1 - 0.5) times the output delta 0.125 times the changed weight 0.03125. With the old
  // weight of zero it would be 0, and w and u1 below would stay 0 too.
  EXPECT_EQ(stores.state.d1(0, 0), 0.0009765625f);
  // Eta 0.5 times the hidden delta times the input 1, which is why u1 receives the same amount.
  EXPECT_EQ(stores.weights.w(0, 0), 0.00048828125f);
  EXPECT_EQ(stores.weights.u1(0), 0.00048828125f);
}

TEST(TrainingLoop, EtaZeroLeavesEveryWeightUnchanged) {
  Problem still = make_problem(2, 2, 2, {{0.3f, 0.6f}, {0.8f, 0.1f}}, {{0.0f, 1.0f}, {1.0f, 0.0f}}, 0.0, 0.9);
  ReferenceTraining initial(still);
  initial.draw_initial_weights();
  TrainingStores stores = stores_for(still, initial);
  // Several sweeps are needed because momentum draws on the changes of earlier sweeps: with Eta
  // zero those are zero as well, so an Alpha of 0.9 has nothing to carry forward.
  for (int n = 0; n < 3; ++n) {
    train::sweep(settings_for(still), stores);
    train::reset_sumerror(stores.state);
  }
  for (std::size_t k = 0; k < 2; ++k) {
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(stores.weights.w(i, k), initial.w[i][k]);
    for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(stores.weights.v(k, j), initial.v[k][j]);
    EXPECT_EQ(stores.weights.u1(k), initial.u1[k]);
  }
  for (std::size_t j = 0; j < 2; ++j) EXPECT_EQ(stores.weights.u2(j), initial.u2[j]);
}

// A sweep over an empty pattern set must leave the sum at exactly zero, yet it still counts as a
// sweep.
TEST(TrainingLoop, NoPatternsLeaveSumerrorZero) {
  Problem none = make_problem(3, 2, 1, {}, {}, 0.5, 0.5);
  TrainingStores stores = train::allocate_stores(settings_for(none));
  train::sweep(settings_for(none), stores);
  EXPECT_EQ(stores.state.sumerror, 0.0);
  EXPECT_EQ(stores.state.iteration_count, 1);
}

TEST(TrainingLoop, StopRule) {
  struct Case {
    double sumerror, tolerance;
    bool converged;
  };
  // A NaN sum must stop training whatever the tolerance. A rule written as sumerror <= tolerance
  // would be false for NaN and go on; the expected results fit "not greater than". Equality also
  // stops, and a negative tolerance is out of reach for any ordinary sum of squares.
  const double nan_sum = std::numeric_limits<double>::quiet_NaN();
  for (Case c : {Case{0.5, 0.5, true}, Case{0.5000000001, 0.5, false}, Case{0.0, 0.0, true}, Case{0.0, -1.0, false},
                 Case{nan_sum, -1.0, true}, Case{nan_sum, 1.0, true}, Case{0.25, 1.0, true}}) {
    train::TrainingState state;
    state.sumerror = c.sumerror;
    EXPECT_EQ(train::has_converged(state, c.tolerance), c.converged) << c.sumerror << " against " << c.tolerance;
  }
}

TEST(TrainingLoop, IterationCountWrapsInsteadOfOverflowing) {
  train::TrainingState state;
  // One more sweep takes 2147483647 to -2147483648. Plain signed addition would be undefined
  // behaviour here, so the count has to wrap by other means.
  state.iteration_count = std::numeric_limits<std::int32_t>::max();
  train::count_sweep(state);
  EXPECT_EQ(state.iteration_count, std::numeric_limits<std::int32_t>::min());
}

TEST(UniformGenerator, FirstDrawsFromTheFixedSeed) {
  train::UniformGenerator generator = train::seed_generator();
  // Each draw is a whole number of at most 24 bits divided by 2^24. A double holds that exactly,
  // so the values are compared without a tolerance.
  for (double expected : {0.025676310062408447, 0.44037240743637085, 0.0857812762260437, 0.830248236656189,
                          0.4169531464576721, 0.5388345718383789, 0.7679208517074585, 0.526721715927124})
    EXPECT_EQ(generator.draw(), expected);
}

TEST(UniformGenerator, UnseededStartsFromZero) {
  train::UniformGenerator generator;
  EXPECT_EQ(generator.draw(), 0.0);  // seed 1: 1 >> 8 is 0
  // The second seed is 69069 * 1 + 1 = 69070, and 69070 >> 8 is 269, so the draw is 269 / 2^24.
  EXPECT_EQ(generator.draw(), static_cast<double>((69069u * 1u + 1u) >> 8) / 16777216.0);
}

TEST(RandomWeights, FirstInputsIntoHiddenNeuronOne) {
  network::WeightSet weights({4, 2, 1});
  train::UniformGenerator generator = train::seed_generator();
  train::draw_random_weights(generator, weights);
  // Each weight uses two draws, the first for the sign and the second for the magnitude. Of the
  // generator's first eight values, 0.0257 and 0.0858 lie in the lowest quarter and give minus,
  // 0.4170 in the second and 0.7679 in the fourth give plus.
  EXPECT_EQ(weights.w(0, 0), static_cast<float>(-0.44037240743637085));
  EXPECT_EQ(weights.w(1, 0), static_cast<float>(-0.830248236656189));
  EXPECT_EQ(weights.w(2, 0), static_cast<float>(0.5388345718383789));
  EXPECT_EQ(weights.w(3, 0), static_cast<float>(0.526721715927124));
  // Every weight of the shape against the reference's draw order.
  Problem shape = make_problem(4, 2, 1, {}, {}, 0.0, 0.0);
  // The pattern lists are empty and Eta and Alpha zero because drawing weights depends on the
  // shape alone.
  ReferenceTraining reference(shape);
  reference.draw_initial_weights();
  for (std::size_t k = 0; k < 2; ++k) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(weights.w(i, k), reference.w[i][k]);
    EXPECT_EQ(weights.v(k, 0), reference.v[k][0]);
    EXPECT_EQ(weights.u1(k), reference.u1[k]);
  }
  EXPECT_EQ(weights.u2(0), reference.u2[0]);
}

// The seed whose next value is `next`: 69069 is odd, so it has an inverse
// modulo 2^32, found by Newton's iteration (each step doubles the good bits).
std::uint32_t seed_before(std::uint32_t next) {
  // An odd number squared is 1 modulo 8, so 69069 is its own inverse in the lowest three bits. The
  // steps raise that to 6, 12, 24 and 48 bits, so the 32 needed are reached by the fourth.
  // Unsigned overflow supplies the modulus.
  std::uint32_t inverse = 69069u;
  for (int step = 0; step < 5; ++step) inverse *= 2u - 69069u * inverse;
  // Undoes next = 69069 * seed + 1 in reverse order: first the 1, then the factor. For next = 0
  // the subtraction wraps, which is correct modulo 2^32.
  return (next - 1u) * inverse;
}

// A sign draw of exactly 0.25, 0.5 or 0.75 takes the sign of the quarter
// below it: minus, plus, minus.
TEST(RandomWeights, SignDrawOnAQuarterBoundary) {
  struct Boundary {
    std::uint32_t top_bits;  // the seed shifted right by 8: k of k / 2^24
    double sign_draw;
    bool negative;
  };
  for (Boundary boundary :
       {Boundary{0x400000u, 0.25, true}, Boundary{0x800000u, 0.5, false}, Boundary{0xC00000u, 0.75, true}}) {
    // The draw drops the low eight bits, but the following seed depends on them, so they are fixed
    // at zero to make the magnitude predictable.
    std::uint32_t sign_seed = boundary.top_bits << 8;
    // For 0x40000000 the next seed is 0x40000001, so the magnitude is again 0.25 and the expected
    // weight is -0.25. The other two cases give 0.5 and -0.75 in the same way.
    std::uint32_t magnitude_seed = 69069u * sign_seed + 1u;
    double magnitude = static_cast<double>(magnitude_seed >> 8) / 16777216.0;

    // A separate generator confirms that the computed seed really lands on the boundary. Drawing
    // advances the state, so the weights below need a fresh generator from the same seed.
    train::UniformGenerator check(seed_before(sign_seed));
    ASSERT_EQ(check.draw(), boundary.sign_draw);

    // One output neuron and nothing else: the only weight is u2(1).
    network::WeightSet weights({0, 0, 1});
    train::UniformGenerator generator(seed_before(sign_seed));
    train::draw_random_weights(generator, weights);
    EXPECT_EQ(weights.u2(0), static_cast<float>(boundary.negative ? -magnitude : magnitude))
        << "sign draw " << boundary.sign_draw;
  }
}

// Without hidden neurons there are no w, v or u1 weights to use up draws, even though the shape
// has three inputs. The u2 weights therefore get the values that go to w(0, 0) and w(1, 0) in the
// larger shape above.
TEST(RandomWeights, NoHiddenNeuronsDrawOnlyTheU2Weights) {
  network::WeightSet weights({3, 0, 2});
  train::UniformGenerator generator = train::seed_generator();
  train::draw_random_weights(generator, weights);
  // Draws 1 and 2, then 3 and 4: both sign draws are below 0.25.
  EXPECT_EQ(weights.u2(0), static_cast<float>(-0.44037240743637085));
  EXPECT_EQ(weights.u2(1), static_cast<float>(-0.830248236656189));
}

}  // namespace
