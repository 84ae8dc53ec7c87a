#pragma once

// The logistic of the wide kernels, lane by lane, for every width of
// network/wide/four_lanes.h and eight_lanes.h: one exponential, one proof,
// one margin and one fall-back to the C library's exp for every
// instruction set. Included only by the units compiled for a wider
// instruction set; internal linkage.
//
// exp(a) for a in [-700, 105] by a = n ln2 + r, |r| <= ln2/2 + tiny, and the
// degree-13 Taylor polynomial for exp(r). Its relative error stays below
// 6 times 2^-53: r is exact up to 2^-54.5 (n ln2_hi is exact and a - n ln2_hi
// too), the truncation is below 2^-57, the rounded coefficients add less than
// 2^-59, the four levels of fused steps at most 4.5 times 2^-53 (each rounds
// a partial sum no larger than 1.2 exp(r), r^2, r^4 and r^8 below 2^-56
// relative), and the scaling by 2^n is exact for normal results.
//
// The C library's exp is documented within 1 ulp (a relative 2^-52). With
// the add and the divide rounded in both computations (4 times 2^-53), the
// two quotients 1/(1+exp(-s)) differ by less than 12 times 2^-53, below
// 2^-49.4 relative. A lane whose quotient
// q has q(1-B) and q(1+B) rounding to the same single, with B = 2^-48, thus
// has the single result of the plain loop whichever way the true values lie.
//
// The check holds where the single result is subnormal (net inputs below
// about -87.3) as where it is normal: q stays a normal double, and rounding
// to single precision is monotonic, so every value between q(1-B) and
// q(1+B) rounds to the one single that both ends round to.
//
// Outside the net inputs (-105, 700] two results are certain without an
// exponential; within them exp(-s) stays in the exponential's normal range.
// At s <= -105 the plain quotient is below 1/(1 + e^105 (1 - 2^-52)), less
// than 2^-151, or 0 where exp(-s) overflows: the single result is +0. At
// s > 700 exp(-s) is below 2^-1009 (or 0), so 1 + exp(-s) rounds to 1 and
// the result is 1. Values that are not numbers fail both comparisons, and
// only they are left to the C library's exp besides the lanes the check
// leaves open.

#include <cstddef>
#include <cstdint>

#include "network/logistic.h"
#include "network/precision.h"

namespace network {
namespace {

namespace logistic_lanes {

constexpr double margin = 0x1p-48;
constexpr double highest_zero_net_input = -105.0;
constexpr double highest_net_input = 700.0;

// ln2 = ln2_hi + ln2_lo; ln2_hi has 36 significant bits, so n ln2_hi and
// a - n ln2_hi are exact for every n this range gives.
constexpr double ln2_hi = 0x1.62e42fefa0000p-1;
constexpr double ln2_lo = 0x1.cf79abc9e3b3ap-40;
constexpr double log2_e = 0x1.71547652b82fep0;

}  // namespace logistic_lanes

// exp(-s), formed as the exponential of a = 0 - s, which -s is exactly:
// n = nearest(a log2 e) is nearest(s times -log2 e), since a product's
// rounding is the same for either sign, and a - n ln2_hi rounded once is
// -(n ln2_hi) - s rounded once; so the negation is no step of its own.
template <class L>
[[gnu::always_inline]] inline typename L::Wide exp_of_negated(typename L::Wide s) {
  using namespace logistic_lanes;
  using W = typename L::Wide;
  const W n = L::nearest_integer(L::mul(s, L::all(-log2_e)));
  W r = L::fused_negated_multiply_subtract(n, L::all(ln2_hi), s);
  r = L::fused_multiply_subtract(n, L::all(ln2_lo), r);
  // The sum of r^k/k! for k = 0 to 13 by Estrin's scheme: pairs, then
  // pairs of pairs, so that the latency is four fused steps, not thirteen.
  const W r2 = L::mul(r, r);
  const W r4 = L::mul(r2, r2);
  const W r8 = L::mul(r4, r4);
  const W q0 = L::fused_multiply_add(r, L::all(1.0), L::all(1.0));
  const W q1 = L::fused_multiply_add(r, L::all(1.0 / 6.0), L::all(0.5));
  const W q2 = L::fused_multiply_add(r, L::all(1.0 / 120.0), L::all(1.0 / 24.0));
  const W q3 = L::fused_multiply_add(r, L::all(1.0 / 5040.0), L::all(1.0 / 720.0));
  const W q4 = L::fused_multiply_add(r, L::all(1.0 / 362880.0), L::all(1.0 / 40320.0));
  const W q5 = L::fused_multiply_add(r, L::all(1.0 / 39916800.0), L::all(1.0 / 3628800.0));
  const W q6 = L::fused_multiply_add(r, L::all(1.0 / 6227020800.0), L::all(1.0 / 479001600.0));
  const W s0 = L::fused_multiply_add(q1, r2, q0);
  const W s1 = L::fused_multiply_add(q3, r2, q2);
  const W s2 = L::fused_multiply_add(q5, r2, q4);
  const W t0 = L::fused_multiply_add(s1, r4, s0);
  const W t1 = L::fused_multiply_add(q6, r4, s2);
  const W p = L::fused_multiply_add(t1, r8, t0);
  return L::mul(p, L::two_to(n));
}

// The lanes of net inputs (each a widened single) that the vector result
// does not decide, by the plain logistic with the C library's exp.
template <class L>
[[gnu::noinline]] typename L::Narrow logistic_fallback(typename L::Wide s, typename L::Narrow result, int decided,
                                                       std::uint64_t* fallbacks) {
  alignas(64) float lanes[L::width];
  alignas(64) double inputs[L::width];
  L::store(lanes, result);
  L::store_wide(inputs, s);
  for (std::size_t lane = 0; lane < L::width; ++lane) {
    if (decided & (1 << lane)) continue;
    lanes[lane] = stored(logistic(inputs[lane]));
    const bool not_a_number = inputs[lane] != inputs[lane];
    ++fallbacks[not_a_number ? 1 : 0];
  }
  return L::load(lanes);
}

// The logistic of net inputs (each a widened single), rounded to single
// precision. fallbacks[0] counts the lanes left to the C library's exp
// because the vector result lay too near a rounding boundary, fallbacks[1]
// those whose net input is not a number.
template <class L>
[[gnu::always_inline]] inline typename L::Narrow logistic_of(typename L::Wide s, std::uint64_t* fallbacks) {
  using namespace logistic_lanes;
  using W = typename L::Wide;
  using N = typename L::Narrow;
  const W y = exp_of_negated<L>(s);
  W q = L::div(L::all(1.0), L::add(L::all(1.0), y));
  q = L::select(L::at_most(s, L::all(highest_zero_net_input)), L::zero(), q);
  q = L::select(L::above(s, L::all(highest_net_input)), L::all(1.0), q);
  const N result = L::narrow(q);
  const N low = L::narrow(L::mul(q, L::all(1.0 - margin)));
  const N high = L::narrow(L::mul(q, L::all(1.0 + margin)));
  // A lane whose net input is not a number has neither end equal.
  const int decided = L::equal(low, high);
  if (decided == L::every_lane) return result;
  return logistic_fallback<L>(s, result, decided, fallbacks);
}

}  // namespace
}  // namespace network
