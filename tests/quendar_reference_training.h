/*
 * Trains a network with one hidden layer pattern by pattern: each pattern goes through the forward
 * pass, the output errors and the weight changes before the next one is presented. A Problem gives
 * the shape and data, ReferenceTraining copies it and holds the weights, and each call of sweep
 * continues from the weights and steps the last one left. The weights are zero until
 * draw_initial_weights or the caller fills them, so that comes before the first sweep.
 */
#pragma once

// A plain, independent computation of the training, written directly from the
// rules of the back-propagation sweep: double arithmetic on exactly widened
// single values, rounded to single wherever a value is stored, working sums
// rounded after every term. Nothing here calls the program's code.

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "reference_forward_pass.h"

namespace train_test {

// A training problem: the shape, the patterns, Eta and Alpha.
struct Problem {
  int inputs = 0;
  int hidden = 0;
  int outputs = 0;
  std::vector<std::vector<float>> x;  // x[p][i]
  std::vector<std::vector<float>> t;  // t[p][j]
  double eta = 0.0;
  double alpha = 0.0;
  // The count follows x alone: t needs a row for every row of x, and the rows must hold at least
  // inputs and outputs values.
  int patterns() const { return static_cast<int>(x.size()); }
};

inline Problem make_problem(int inputs, int hidden, int outputs, std::vector<std::vector<float>> x,
                            std::vector<std::vector<float>> t, double eta, double alpha) {
  Problem p;
  p.inputs = inputs;
  p.hidden = hidden;
  p.outputs = outputs;
  p.x = std::move(x);
  p.t = std::move(t);
  p.eta = eta;
  p.alpha = alpha;
  return p;
}

// The seeded generator: seed = 69069 * seed + 1 (mod 2^32), value (seed >> 8) / 2^24.
class ReferenceDraws {
 public:
  // Unsigned arithmetic wraps, which gives the modulus. Results lie in [0, 1) and have at most 24
  // bits, so rounding one to single loses nothing. The first seed becomes 110279118, and 110279118
  // >> 8 = 430777 gives about 0.02568.
  double next() {
    seed_ = seed_ * 69069u + 1u;
    return static_cast<double>(seed_ >> 8) / 16777216.0;
  }

 private:
  std::uint32_t seed_ = 809985u;
};

inline float single(double value) { return static_cast<float>(value); }

class ReferenceTraining {
 public:
  explicit ReferenceTraining(const Problem& problem)
      : problem_(problem),
        w(sized2(problem.inputs, problem.hidden)),
        v(sized2(problem.hidden, problem.outputs)),
        u1(static_cast<std::size_t>(problem.hidden), 0.0f),
        u2(static_cast<std::size_t>(problem.outputs), 0.0f),
        h(sized2(problem.patterns(), problem.hidden)),
        o(sized2(problem.patterns(), problem.outputs)),
        e(sized2(problem.patterns(), problem.outputs)),
        d2(sized2(problem.patterns(), problem.outputs)),
        d1(sized2(problem.patterns(), problem.hidden)),
        dw(sized3(problem.patterns(), problem.hidden, problem.inputs)),
        dv(sized3(problem.patterns(), problem.hidden, problem.outputs)),
        du1(sized2(problem.patterns(), problem.hidden)),
        du2(sized2(problem.patterns(), problem.outputs)) {}

  // The random initial weights: sign draw, magnitude draw, in the order
  // w (k outer, i inner), v (k outer, j inner), u1, u2.
  void draw_initial_weights() {
    // A fresh generator on every call, so the same shape always gets the same weights. The steps
    // kept from earlier sweeps are not reset.
    ReferenceDraws draws;
    auto weight = [&draws] {
      // The sign must be drawn before the magnitude, and both are drawn for every weight, or all
      // later weights shift. The first two draws, about 0.02568 and 0.44037, make w[0][0] about
      // -0.44037.
      double sign_draw = draws.next();
      double magnitude = draws.next();
      bool negative = sign_draw <= 0.25 || (sign_draw > 0.5 && sign_draw <= 0.75);
      return single(negative ? -magnitude : magnitude);
    };
    for (int k = 0; k < problem_.hidden; ++k)
      for (int i = 0; i < problem_.inputs; ++i) w[ix(i)][ix(k)] = weight();
    for (int k = 0; k < problem_.hidden; ++k)
      for (int j = 0; j < problem_.outputs; ++j) v[ix(k)][ix(j)] = weight();
    for (int k = 0; k < problem_.hidden; ++k) u1[ix(k)] = weight();
    for (int j = 0; j < problem_.outputs; ++j) u2[ix(j)] = weight();
  }

  // One sweep; returns its sumerror, already halved. With `presented` of 0
  // or more, only the first `presented` patterns: the weights of a sweep
  // stopped at that pattern boundary.
  double sweep(int presented = -1) {
    double eta = problem_.eta, alpha = problem_.alpha;
    double sumerror = 0.0;
    // With 5 patterns, 2 presents two, 0 none, and -1 or 7 all five.
    int last = presented >= 0 && presented < problem_.patterns() ? presented : problem_.patterns();
    for (int pi = 0; pi < last; ++pi) {
      std::size_t p = ix(pi);
      const std::vector<float>& xp = problem_.x[p];
      const std::vector<float>& tp = problem_.t[p];
      // Reads the weights as the earlier patterns of this same sweep left them.
      test_support::reference_forward_pass(
          xp, problem_.inputs, problem_.hidden, problem_.outputs,
          [this](std::size_t i, std::size_t k) { return w[i][k]; },
          [this](std::size_t k, std::size_t j) { return v[k][j]; }, [this](std::size_t k) { return u1[k]; },
          [this](std::size_t j) { return u2[j]; }, h[p], o[p]);
      for (int j = 0; j < problem_.outputs; ++j) {
        e[p][ix(j)] = single(static_cast<double>(tp[ix(j)]) - static_cast<double>(o[p][ix(j)]));
        // The square is rounded to single before it joins the double sum.
        sumerror += static_cast<double>(single(static_cast<double>(e[p][ix(j)]) * static_cast<double>(e[p][ix(j)])));
      }
      double absolute_errors = 0.0;
      for (int j = 0; j < problem_.outputs; ++j) absolute_errors += std::fabs(static_cast<double>(e[p][ix(j)]));
      // A NaN error leaves the weights and steps as they are for this pattern, but it is already
      // in sumerror, so the sweep returns NaN.
      if (std::isnan(absolute_errors)) continue;
      for (int j = 0; j < problem_.outputs; ++j) {
        double oj = o[p][ix(j)], ej = e[p][ix(j)];
        // With target 0.75 and output 0.5 the error is 0.25 and this gives 0.5 * 0.125 = 0.0625.
        // The grouping matters for the last bit.
        d2[p][ix(j)] = single((1.0 - oj) * (ej * oj));
        for (int k = 0; k < problem_.hidden; ++k) {
          // On the right, dv still holds this pattern's step from the previous sweep, not the step
          // of the previous pattern. It starts at zero, so a first sweep has no momentum.
          dv[p][ix(k)][ix(j)] = single(static_cast<double>(d2[p][ix(j)]) * static_cast<double>(h[p][ix(k)]) * eta +
                                       alpha * static_cast<double>(dv[p][ix(k)][ix(j)]));
          v[ix(k)][ix(j)] = single(static_cast<double>(v[ix(k)][ix(j)]) + static_cast<double>(dv[p][ix(k)][ix(j)]));
        }
        du2[p][ix(j)] = single(eta * static_cast<double>(d2[p][ix(j)]) + alpha * static_cast<double>(du2[p][ix(j)]));
        u2[ix(j)] = single(static_cast<double>(u2[ix(j)]) + static_cast<double>(du2[p][ix(j)]));
      }
      // Must follow the output loop: error_sum uses the v just changed above, not the values the
      // forward pass used. With one output, d2 of 0.0625 and v moved from 0.5 to 0.52, it is
      // 0.0325 instead of 0.03125.
      for (int k = 0; k < problem_.hidden; ++k) {
        float error_sum = 0.0f;
        for (int j = 0; j < problem_.outputs; ++j)
          error_sum = single(static_cast<double>(d2[p][ix(j)]) * static_cast<double>(v[ix(k)][ix(j)]) +
                             static_cast<double>(error_sum));
        double hk = h[p][ix(k)];
        d1[p][ix(k)] = single((1.0 - hk) * hk * static_cast<double>(error_sum));
        for (int i = 0; i < problem_.inputs; ++i) {
          dw[p][ix(k)][ix(i)] = single(static_cast<double>(d1[p][ix(k)]) * static_cast<double>(xp[ix(i)]) * eta +
                                       alpha * static_cast<double>(dw[p][ix(k)][ix(i)]));
          w[ix(i)][ix(k)] = single(static_cast<double>(w[ix(i)][ix(k)]) + static_cast<double>(dw[p][ix(k)][ix(i)]));
        }
        // A threshold changes like a weight whose input is always 1.
        du1[p][ix(k)] = single(eta * static_cast<double>(d1[p][ix(k)]) + alpha * static_cast<double>(du1[p][ix(k)]));
        u1[ix(k)] = single(static_cast<double>(u1[ix(k)]) + static_cast<double>(du1[p][ix(k)]));
      }
    }
    return sumerror * 0.5;
  }

 private:
  static std::size_t ix(int index) { return static_cast<std::size_t>(index); }
  static std::vector<std::vector<float>> sized2(int a, int b) {
    return std::vector<std::vector<float>>(ix(a), std::vector<float>(ix(b), 0.0f));
  }
  static std::vector<std::vector<std::vector<float>>> sized3(int a, int b, int c) {
    return std::vector<std::vector<std::vector<float>>>(ix(a), sized2(b, c));
  }

  Problem problem_;

 public:
  // Input index first here, whereas dw below has the hidden index before the input.
  std::vector<std::vector<float>> w;                // w[i][k]
  std::vector<std::vector<float>> v;                // v[k][j]
  std::vector<float> u1;                            // u1[k]
  std::vector<float> u2;                            // u2[j]
  std::vector<std::vector<float>> h;                // h[p][k]
  std::vector<std::vector<float>> o;                // o[p][j]
  std::vector<std::vector<float>> e;                // e[p][j]
  std::vector<std::vector<float>> d2;               // d2[p][j]
  std::vector<std::vector<float>> d1;               // d1[p][k]
  std::vector<std::vector<std::vector<float>>> dw;  // dw[p][k][i]
  std::vector<std::vector<std::vector<float>>> dv;  // dv[p][k][j]
  std::vector<std::vector<float>> du1;              // du1[p][k]
  std::vector<std::vector<float>> du2;              // du2[p][j]
};

}  // namespace train_test
