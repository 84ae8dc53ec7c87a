#pragma once

// The rules of a pattern's weight change, each written once for the plain
// loop and for the scalar code of every instruction set's kernels: the
// output error and its square, the test that a pattern's output errors are
// numbers, the output and hidden deltas and the change rule. Every formula
// is evaluated in double precision on operands widened exactly and rounded
// to single precision where its result is stored; nothing is rounded
// between the operations of one formula.
//
// The functions have internal linkage (an unnamed namespace), so that each
// translation unit keeps its own copy: one compiled for a wider instruction
// set can never be the copy that the linker keeps for the portable path.
// Inside the AVX2 units, which are built with -mfma, they keep the bits of
// the plain loop only because every build passes -ffp-contract=off: without
// it the compiler may fuse a multiply and the add after it (d * x * Eta +
// Alpha * previous), which rounds once where the rule rounds twice.

#include <cmath>
#include <span>

#include "network/precision.h"

namespace train {
namespace {

using network::stored;
using network::wide;

// e(p,j) = t(p,j) - o(p,j).
inline float output_error(float target, float output) { return stored(wide(target) - wide(output)); }

// What an output error adds to sumerror: its square, rounded to single
// precision before it is added.
inline double squared_error(float error) { return wide(stored(wide(error) * wide(error))); }

// Whether a pattern's weight change is made: the sum of the absolute values
// of its output errors, added up in double precision from zero, is a number
// (no output error is not a number).
inline bool output_errors_are_numbers(std::span<const float> errors) {
  double sum = 0.0;
  for (float error : errors) sum = sum + std::fabs(wide(error));
  return !std::isnan(sum);
}

// d2(p,j) = (1 - o(p,j)) * (e(p,j) * o(p,j)).
inline float output_delta(float output, float error) {
  return stored((1.0 - wide(output)) * (wide(error) * wide(output)));
}

// One term of a hidden neuron's error sum, a working sum rounded after every
// term: the output delta d2(p,j), widened, times v(k,j) as the pattern has
// just changed it, plus the sum so far.
inline float hidden_error_sum_step(double output_delta, float v, float sum) {
  return stored(output_delta * wide(v) + wide(sum));
}

// d1(p,k) = (1 - h(p,k)) * h(p,k) * the hidden error sum.
inline float hidden_delta(float hidden_output, float hidden_error_sum) {
  return stored((1.0 - wide(hidden_output)) * wide(hidden_output) * wide(hidden_error_sum));
}

// The new change of a weight: its delta times the value that feeds it times
// Eta, plus Alpha times its previous change for the same pattern (both
// products in this order: d * x * Eta, not d * (x * Eta)).
inline float weight_change(double delta, double feed, float previous, double eta, double alpha) {
  return stored(delta * feed * eta + alpha * wide(previous));
}

// The new change of a bias weight, whose neuron feeds 1: Eta times the
// delta, plus Alpha times the previous change.
inline float bias_change(double delta, float previous, double eta, double alpha) {
  return stored(eta * delta + alpha * wide(previous));
}

// A weight moved by its new change.
inline float changed_weight(float weight, float change) { return stored(wide(weight) + wide(change)); }

}  // namespace
}  // namespace train
