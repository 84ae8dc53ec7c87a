#pragma once

// The plain loop and the fast sweep side by side on the same problem: every
// store compared bit for bit after every sweep, for each instruction-set
// path this build holds and this CPU runs, and for several thread counts
// whatever the machine's cores. Values that are not numbers count as equal
// to each other: their payloads and signs are never visible (each prints as
// NaN).

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "train/fast_sweep/fast_sweep.h"
#include "train/training_loop.h"
#include "train/training_settings.h"
#include "train/training_stores.h"
#include "training_stores_of.h"

namespace test_support {

// A problem: the settings and the starting values of every store; w holds
// each hidden neuron's weights in turn (w[k * inputs + i]), v each output
// neuron's (v[j * hidden + k]).
struct SweepProblem {
  std::string name;
  train::TrainingSettings settings;
  std::vector<float> x, t, w, v, u1, u2;
};

inline train::TrainingSettings settings_of(int patterns, int inputs, int hidden, int outputs, double eta,
                                           double alpha) {
  train::TrainingSettings settings;
  settings.patterns = patterns;
  settings.shape = {inputs, hidden, outputs};
  settings.eta = eta;
  settings.alpha = alpha;
  return settings;
}

inline std::size_t count(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

inline train::TrainingStores stores_of(const SweepProblem& problem) {
  const network::NetworkShape shape = problem.settings.shape;
  const std::size_t I = count(shape.inputs), H = count(shape.hidden), O = count(shape.outputs);
  return stores_holding(
      problem.settings, [&](std::size_t p, std::size_t i) { return problem.x[p * I + i]; },
      [&](std::size_t p, std::size_t j) { return problem.t[p * O + j]; },
      [&](std::size_t i, std::size_t k) { return problem.w[k * I + i]; },
      [&](std::size_t k, std::size_t j) { return problem.v[j * H + k]; }, [&](std::size_t k) { return problem.u1[k]; },
      [&](std::size_t j) { return problem.u2[j]; });
}

inline bool same_value(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0;
}

template <std::size_t Rank>
void expect_same_table(const char* store, network::ShapedTable<Rank>& plain, network::ShapedTable<Rank>& fast,
                       const std::string& where) {
  ASSERT_EQ(plain.size(), fast.size()) << store;
  std::size_t differences = 0;
  for (std::size_t n = 0; n < plain.size(); ++n) {
    if (same_value(plain.data()[n], fast.data()[n])) continue;
    if (++differences <= 3)
      ADD_FAILURE() << where << ": " << store << "[" << n << "] plain " << plain.data()[n] << ", fast "
                    << fast.data()[n];
  }
  EXPECT_EQ(differences, 0u) << where << ": values of " << store << " that differ";
}

// The stores the fast sweep keeps in their usual layout while it runs:
// all but the input-to-hidden weights and the previous changes dw and dv.
inline void expect_same_usual_stores(train::TrainingStores& plain, train::TrainingStores& fast,
                                     const std::string& where) {
  expect_same_table("v", plain.weights.hidden_to_output(), fast.weights.hidden_to_output(), where);
  expect_same_table("u1", plain.weights.u1_weights(), fast.weights.u1_weights(), where);
  expect_same_table("u2", plain.weights.u2_weights(), fast.weights.u2_weights(), where);
  expect_same_table("h", plain.state.h_store(), fast.state.h_store(), where);
  expect_same_table("o", plain.state.o_store(), fast.state.o_store(), where);
  expect_same_table("e", plain.state.e_store(), fast.state.e_store(), where);
  expect_same_table("d2", plain.state.d2_store(), fast.state.d2_store(), where);
  expect_same_table("d1", plain.state.d1_store(), fast.state.d1_store(), where);
  expect_same_table("du1", plain.previous_changes.du1_store(), fast.previous_changes.du1_store(), where);
  expect_same_table("du2", plain.previous_changes.du2_store(), fast.previous_changes.du2_store(), where);
  if (std::isnan(plain.state.sumerror))
    EXPECT_TRUE(std::isnan(fast.state.sumerror)) << where << ": sumerror";
  else
    EXPECT_EQ(plain.state.sumerror, fast.state.sumerror) << where << ": sumerror";
  EXPECT_EQ(plain.state.iteration_count, fast.state.iteration_count) << where;
}

inline void expect_same_stores(train::TrainingStores& plain, train::TrainingStores& fast, const std::string& where) {
  expect_same_usual_stores(plain, fast, where);
  expect_same_table("w", plain.weights.input_to_hidden(), fast.weights.input_to_hidden(), where);
  expect_same_table("dw", plain.previous_changes.dw_store(), fast.previous_changes.dw_store(), where);
  expect_same_table("dv", plain.previous_changes.dv_store(), fast.previous_changes.dv_store(), where);
}

// What a test looks at after a sweep besides the comparison with the plain
// loop: the stores of both, where they are, and the sweep's number from 1.
using AfterSweep =
    std::function<void(train::TrainingStores& plain, train::TrainingStores& fast, const std::string& where, int sweep)>;

// Runs `sweeps` sweeps of the plain loop and of the fast sweep with every
// path and each thread count, comparing after each.
inline void expect_same_sweeps(const SweepProblem& problem, int sweeps,
                               std::initializer_list<std::size_t> thread_counts = {1, 2, 3, 4},
                               const AfterSweep& after_sweep = {}) {
  namespace fast_sweep = train::fast_sweep;
  for (fast_sweep::InstructionSet set : fast_sweep::runnable_instruction_sets()) {
    for (std::size_t threads : thread_counts) {
      train::TrainingStores plain = stores_of(problem);
      train::TrainingStores fast_stores = stores_of(problem);
      fast_sweep::FastSweep fast(fast_stores, problem.settings.eta, problem.settings.alpha,
                                 fast_sweep::SweepOptions{set, threads});
      for (int n = 1; n <= sweeps; ++n) {
        train::sweep(problem.settings, plain);
        train::count_sweep(fast_stores.state);
        fast.present_every_pattern();
        train::halve_sumerror(fast_stores.state);
        fast.publish();
        std::string where = problem.name + ", " + fast_sweep::name_of(set) + ", " + std::to_string(fast.threads()) +
                            " threads, sweep " + std::to_string(n);
        expect_same_stores(plain, fast_stores, where);
        if (after_sweep) after_sweep(plain, fast_stores, where, n);
        if (::testing::Test::HasFailure()) return;
        train::reset_sumerror(plain.state);
        train::reset_sumerror(fast_stores.state);
      }
    }
  }
}

}  // namespace test_support
