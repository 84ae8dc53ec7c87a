#pragma once

// The rules of a pattern's weight change (train/delta_rule.h) on vectors of
// lanes, one lane a neuron or a weight: each formula written once for every
// lane type of network/wide/ (TwoLanes, FourLanes, EightLanes), with the
// operations of the rule in its order, nothing rounded between them and
// the result rounded to single precision where the rule stores it.
// Included only by the units compiled for a wider instruction set;
// internal linkage.

namespace train::fast_sweep {
namespace {

// weight_change: delta times the feeding value times Eta (in this order),
// plus Alpha times the previous change (widened), rounded.
template <class L>
[[gnu::always_inline]] inline typename L::Narrow weight_changes(typename L::Wide delta, typename L::Wide feed,
                                                                typename L::Wide previous, typename L::Wide eta,
                                                                typename L::Wide alpha) {
  return L::narrow(L::add(L::mul(L::mul(delta, feed), eta), L::mul(alpha, previous)));
}

// bias_change: Eta times the delta, plus Alpha times the previous change,
// rounded.
template <class L>
[[gnu::always_inline]] inline typename L::Narrow bias_changes(typename L::Wide delta, typename L::Wide previous,
                                                              typename L::Wide eta, typename L::Wide alpha) {
  return L::narrow(L::add(L::mul(eta, delta), L::mul(alpha, previous)));
}

// hidden_delta: (1 - h) times h times the hidden error sum, rounded; h and
// the sum widened singles.
template <class L>
[[gnu::always_inline]] inline typename L::Narrow hidden_deltas(typename L::Wide hidden_output,
                                                               typename L::Wide error_sum) {
  return L::narrow(L::mul(L::mul(L::sub(L::all(1.0), hidden_output), hidden_output), error_sum));
}

// One term of a working sum (a net input's, or a hidden error sum's): plus
// value times the widened single, rounded. The product of two widened
// singles is exact, so the fused multiply-add is the multiply then add.
template <class L>
[[gnu::always_inline]] inline typename L::Wide sum_steps(typename L::Wide sum, typename L::Wide value,
                                                         typename L::Wide weight) {
  return L::rounded(L::fused_multiply_add(value, weight, sum));
}

}  // namespace
}  // namespace train::fast_sweep
