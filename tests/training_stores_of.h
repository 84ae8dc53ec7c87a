#pragma once

// A run's stores holding a test's problem: its patterns and its starting
// weights put into the stores the programs allocate, value by value through
// the stores' own accessors, for the tests that run the fast sweep and the
// plain loop side by side.

#include <cstddef>

#include "quendar_reference_training.h"
#include "train/training_settings.h"
#include "train/training_stores.h"

namespace test_support {

// The stores of `settings` with x(p,i), t(p,j), w(i,k), v(k,j), u1(k) and
// u2(j) taken from the functions of the same names and indices.
template <class X, class T, class W, class V, class U1, class U2>
train::TrainingStores stores_holding(const train::TrainingSettings& settings, X x, T t, W w, V v, U1 u1, U2 u2) {
  train::TrainingStores stores = train::allocate_stores(settings);
  auto count = [](int n) { return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0}; };
  const std::size_t P = count(settings.patterns), I = count(settings.shape.inputs), H = count(settings.shape.hidden),
                    O = count(settings.shape.outputs);
  for (std::size_t p = 0; p < P; ++p) {
    for (std::size_t i = 0; i < I; ++i) stores.patterns.x(p, i) = x(p, i);
    for (std::size_t j = 0; j < O; ++j) stores.patterns.t(p, j) = t(p, j);
  }
  for (std::size_t k = 0; k < H; ++k) {
    for (std::size_t i = 0; i < I; ++i) stores.weights.w(i, k) = w(i, k);
    for (std::size_t j = 0; j < O; ++j) stores.weights.v(k, j) = v(k, j);
    stores.weights.u1(k) = u1(k);
  }
  for (std::size_t j = 0; j < O; ++j) stores.weights.u2(j) = u2(j);
  return stores;
}

// The settings of a reference problem: its patterns, shape, Eta and Alpha.
inline train::TrainingSettings settings_of(const train_test::Problem& problem) {
  train::TrainingSettings settings;
  settings.patterns = problem.patterns();
  settings.shape = {problem.inputs, problem.hidden, problem.outputs};
  settings.eta = problem.eta;
  settings.alpha = problem.alpha;
  return settings;
}

// The stores of a reference problem, with the reference's starting weights.
inline train::TrainingStores stores_of(const train_test::Problem& problem, const train_test::ReferenceTraining& start) {
  return stores_holding(
      settings_of(problem), [&](std::size_t p, std::size_t i) { return problem.x[p][i]; },
      [&](std::size_t p, std::size_t j) { return problem.t[p][j]; },
      [&](std::size_t i, std::size_t k) { return start.w[i][k]; },
      [&](std::size_t k, std::size_t j) { return start.v[k][j]; }, [&](std::size_t k) { return start.u1[k]; },
      [&](std::size_t j) { return start.u2[j]; });
}

}  // namespace test_support
