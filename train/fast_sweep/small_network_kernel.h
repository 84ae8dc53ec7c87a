#pragma once

// A whole pattern of a small network on one thread, in one pass: both
// layers' outputs, the errors and their squares, and both changes, with
// every value that the next step needs kept in registers rather than
// stored and read back. For a network of at most
// network::small_network_hidden hidden and network::small_network_outputs
// output neurons. Included only by the units compiled for a wider
// instruction set; internal linkage.
//
// So small a network is chains whose time is their latency: the sums of an
// output neuron, one term per hidden neuron; the logistic; the deltas; and
// the next pattern's sums from the changed weights. Where a chain is waited
// for it runs on pairs of lanes, whose conversions between single and
// double precision take the least time: the first four hidden neurons,
// whose outputs the output sums take first, and the output sums. The other
// hidden neurons, whose outputs are needed later, run on the set's own
// vectors (Lanes: four lanes or eight), whose conversions do the most work
// in a cycle. Both the forward sums and the changes group the hidden
// neurons alike, so that every load of a row finds the store that changed
// it whole.
//
// Every value has the operations and the order of the plain loop: the
// working sums keep their order of terms and round after every term; a
// fused multiply-add only where the product is of two widened singles;
// the logistic by network/wide/logistic_lanes.h; the errors and their
// squares by train/delta_rule.h's own rules, and the test that they are
// numbers in lanes.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "network/layer_outputs.h"
#include "network/precision.h"
#include "network/wide/four_lanes.h"
#include "network/wide/logistic_lanes.h"
#include "network/wide/vector_count.h"
#include "train/delta_rule.h"
#include "train/fast_sweep/delta_rule_lanes.h"
#include "train/fast_sweep/sweep_kernels.h"

namespace train::fast_sweep {
namespace {

namespace small_network {

using network::FourLanes;
using network::rounded;
using network::TwoLanes;
using network::wide;

// Four singles as two pairs of doubles, widened exactly.
[[gnu::always_inline]] inline __m128d low_pair(__m128 v) { return _mm_cvtps_pd(v); }
[[gnu::always_inline]] inline __m128d high_pair(__m128 v) { return _mm_cvtps_pd(_mm_movehl_ps(v, v)); }
// Two pairs of doubles as four singles, each rounded.
[[gnu::always_inline]] inline __m128 singles(__m128d low, __m128d high) {
  return _mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high));
}

// One step of a pair of working sums: plus value times the widened
// singles, rounded.
[[gnu::always_inline]] inline __m128d sum_step(__m128d sum, __m128d value, __m128d weights) {
  return sum_steps<TwoLanes>(sum, value, weights);
}

// The hidden neurons of a small network: the first four (fewer where the
// layer has fewer) as a vector of four, then Groups whole vectors of the
// lanes of L from neuron 4 on, then Quads vectors of four, the last holding
// those that are left. A vector's loads and stores take only the row's own
// values, and only the last one is ever masked, so that a vector that is
// only partly of the row is never one of the widest.
template <class L, std::size_t Groups, std::size_t Quads>
struct HiddenLayout {
  static constexpr std::size_t W = L::width;
  std::size_t hidden;
  __m128i first_lanes;
  __m128i last_lanes;

  explicit HiddenLayout(std::size_t n)
      : hidden(n),
        first_lanes(FourLanes::first(n)),
        last_lanes(FourLanes::first(n - 4 - W * Groups - 4 * (Quads - 1))) {}
  [[gnu::always_inline]] bool first_whole() const { return hidden >= 4; }
  [[gnu::always_inline]] __m128 load_first(const float* row) const {
    return first_whole() ? _mm_loadu_ps(row) : _mm_maskload_ps(row, first_lanes);
  }
  [[gnu::always_inline]] void store_first(float* row, __m128 v) const {
    if (first_whole())
      _mm_storeu_ps(row, v);
    else
      _mm_maskstore_ps(row, first_lanes, v);
  }
  // Group g, whole.
  [[gnu::always_inline]] static std::size_t group_begin(std::size_t g) { return 4 + W * g; }
  [[gnu::always_inline]] static typename L::Narrow load(const float* row, std::size_t g) {
    return L::load(row + group_begin(g));
  }
  [[gnu::always_inline]] static void store(float* row, std::size_t g, typename L::Narrow v) {
    L::store(row + group_begin(g), v);
  }
  // Quad q after the groups.
  [[gnu::always_inline]] static std::size_t quad_begin(std::size_t q) { return 4 + W * Groups + 4 * q; }
  [[gnu::always_inline]] bool quad_whole(std::size_t q) const { return q + 1 < Quads || quad_begin(q) + 4 == hidden; }
  [[gnu::always_inline]] __m128 load_quad(const float* row, std::size_t q) const {
    return quad_whole(q) ? _mm_loadu_ps(row + quad_begin(q)) : _mm_maskload_ps(row + quad_begin(q), last_lanes);
  }
  [[gnu::always_inline]] void store_quad(float* row, std::size_t q, __m128 v) const {
    if (quad_whole(q))
      _mm_storeu_ps(row + quad_begin(q), v);
    else
      _mm_maskstore_ps(row + quad_begin(q), last_lanes, v);
  }
};

// The output sums' steps for the four hidden neurons from k0 on, of which
// `here` are in the layer: value[k] the hidden output k0 + k widened in
// both lanes, the columns v(k, j) of the output neurons turned from rows.
template <std::size_t OutputPairs>
[[gnu::always_inline]] inline void output_steps(const float* const v_row[4], std::size_t k0, std::size_t here,
                                                const __m128d value[4], __m128d out[2]) {
  __m128 column[4];
  if (here == 4) {
    column[0] = _mm_loadu_ps(v_row[0] + k0);
    column[1] = _mm_loadu_ps(v_row[1] + k0);
    column[2] = _mm_loadu_ps(v_row[2] + k0);
    column[3] = _mm_loadu_ps(v_row[3] + k0);
    _MM_TRANSPOSE4_PS(column[0], column[1], column[2], column[3]);
  } else {
    for (std::size_t k = 0; k < here; ++k)
      column[k] = _mm_setr_ps(v_row[0][k0 + k], v_row[1][k0 + k], v_row[2][k0 + k], v_row[3][k0 + k]);
  }
  for (std::size_t k = 0; k < here; ++k) {
    out[0] = sum_step(out[0], value[k], low_pair(column[k]));
    if (OutputPairs == 2) out[1] = sum_step(out[1], value[k], high_pair(column[k]));
  }
}

// Both lanes of a pair as two pairs, each holding one of them twice.
[[gnu::always_inline]] inline void spread(__m128d pair, __m128d* value) {
  value[0] = _mm_movedup_pd(pair);
  value[1] = _mm_unpackhi_pd(pair, pair);
}

// The pattern p of a network whose hidden neurons lie as HiddenLayout<L,
// Groups, Quads> says, with OutputPairs pairs of output neurons. Gives
// whether its errors are all numbers, and so its weights changed.
template <class L, std::size_t Groups, std::size_t Quads, std::size_t OutputPairs>
bool pattern_of(const PhaseWork& work, double& sumerror) {
  using Wide = typename L::Wide;
  using Narrow = typename L::Narrow;
  using Layout = HiddenLayout<L, Groups, Quads>;
  constexpr std::size_t W = L::width;
  const SweepStores& s = *work.stores;
  const std::size_t inputs = s.inputs, hidden = s.hidden, outputs = s.outputs, p = work.p;
  const Layout layout(hidden);
  const float* x = s.x + p * inputs;
  // One thread's layout: w one row of `hidden` per input, and the pattern's
  // previous changes one tile of the whole layer (dw a row per input, dv a
  // row per output neuron).
  float* dw = s.dw + p * hidden * inputs;
  float* dv = s.dv + p * hidden * outputs;
  // The pattern's previous changes of the output layer, needed soon.
  for (std::size_t j = 0; j < outputs; ++j) _mm_prefetch(reinterpret_cast<const char*>(dv + j * hidden), _MM_HINT_T0);

  // The hidden net inputs: the first four neurons in two pairs, the others
  // a vector each.
  __m128d first[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
  Wide group[Groups > 0 ? Groups : 1];
  __m256d quad[Quads > 0 ? Quads : 1];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Groups; ++g) group[g] = L::zero();
#pragma GCC unroll 8
  for (std::size_t q = 0; q < Quads; ++q) quad[q] = _mm256_setzero_pd();
  for (std::size_t i = 0; i < inputs; ++i) {
    const float* row = s.w + i * hidden;
    const __m128d value = _mm_set1_pd(wide(x[i]));
    const __m128 weights = layout.load_first(row);
    first[0] = sum_step(first[0], value, low_pair(weights));
    first[1] = sum_step(first[1], value, high_pair(weights));
    const Wide values = L::all(wide(x[i]));
#pragma GCC unroll 8
    for (std::size_t g = 0; g < Groups; ++g) group[g] = sum_steps<L>(group[g], values, L::widen(Layout::load(row, g)));
    const __m256d values4 = _mm256_set1_pd(wide(x[i]));
#pragma GCC unroll 8
    for (std::size_t q = 0; q < Quads; ++q)
      quad[q] = sum_steps<FourLanes>(quad[q], values4, _mm256_cvtps_pd(layout.load_quad(row, q)));
  }
  {
    const __m128 bias = layout.load_first(s.u1);
    first[0] = rounded(_mm_add_pd(first[0], low_pair(bias)));
    first[1] = rounded(_mm_add_pd(first[1], high_pair(bias)));
#pragma GCC unroll 8
    for (std::size_t g = 0; g < Groups; ++g) group[g] = L::rounded(L::add(group[g], L::widen(Layout::load(s.u1, g))));
#pragma GCC unroll 8
    for (std::size_t q = 0; q < Quads; ++q)
      quad[q] = FourLanes::rounded(_mm256_add_pd(quad[q], _mm256_cvtps_pd(layout.load_quad(s.u1, q))));
  }

  // The hidden outputs, and the output sums taking them in order: the
  // output neurons in pairs of lanes, their weights v(k, j) turned from rows
  // into columns four by four. From here on first, group and quad hold the
  // hidden outputs widened.
  const float* v_row[4];
  for (std::size_t j = 0; j < 4; ++j) v_row[j] = s.v + (j < outputs ? j : outputs - 1) * hidden;
  __m128d out[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
  float* h = s.h + p * hidden;
  {
    // The first four in pairs, as their sums ran.
    const __m128 h01 = network::logistic_of<TwoLanes>(first[0], work.fallbacks);
    const __m128 h23 = network::logistic_of<TwoLanes>(first[1], work.fallbacks);
    layout.store_first(h, _mm_movelh_ps(h01, h23));
    first[0] = _mm_cvtps_pd(h01);
    first[1] = _mm_cvtps_pd(h23);
    __m128d value[4];
    spread(first[0], value);
    spread(first[1], value + 2);
    output_steps<OutputPairs>(v_row, 0, hidden < 4 ? hidden : 4, value, out);
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Groups; ++g) {
    const Narrow outputs_of_group = network::logistic_of<L>(group[g], work.fallbacks);
    Layout::store(h, g, outputs_of_group);
    group[g] = L::widen(outputs_of_group);
    __m128d value[W];
    spread(L::template pair<0>(group[g]), value);
    spread(L::template pair<1>(group[g]), value + 2);
    if constexpr (W == 8) {
      spread(L::template pair<2>(group[g]), value + 4);
      spread(L::template pair<3>(group[g]), value + 6);
    }
#pragma GCC unroll 2
    for (std::size_t k = 0; k < W; k += 4)
      output_steps<OutputPairs>(v_row, Layout::group_begin(g) + k, 4, value + k, out);
  }
#pragma GCC unroll 8
  for (std::size_t q = 0; q < Quads; ++q) {
    const __m128 outputs_of_quad = network::logistic_of<FourLanes>(quad[q], work.fallbacks);
    layout.store_quad(h, q, outputs_of_quad);
    quad[q] = _mm256_cvtps_pd(outputs_of_quad);
    __m128d value[4];
    spread(FourLanes::pair<0>(quad[q]), value);
    spread(FourLanes::pair<1>(quad[q]), value + 2);
    const std::size_t k0 = Layout::quad_begin(q);
    output_steps<OutputPairs>(v_row, k0, hidden - k0 < 4 ? hidden - k0 : 4, value, out);
  }

  // The outputs, and from them the errors and the output deltas, two
  // neurons a pair; lanes past the outputs are neither read nor stored.
  const __m128i output_lanes = FourLanes::first(outputs);
  const __m128 output_bias = _mm_maskload_ps(s.u2, output_lanes);
  const __m128d net_low = rounded(_mm_add_pd(out[0], low_pair(output_bias)));
  __m128 o = network::logistic_of<TwoLanes>(net_low, work.fallbacks);
  if (OutputPairs == 2) {
    const __m128d net_high = rounded(_mm_add_pd(out[1], high_pair(output_bias)));
    o = _mm_movelh_ps(o, network::logistic_of<TwoLanes>(net_high, work.fallbacks));
  }
  const __m128 t = _mm_maskload_ps(s.t + p * outputs, output_lanes);
  const __m128d o_low = low_pair(o), o_high = high_pair(o);
  // e(p,j) = t(p,j) - o(p,j), as output_error forms it.
  const __m128d e_low = rounded(_mm_sub_pd(low_pair(t), o_low));
  const __m128d e_high = rounded(_mm_sub_pd(high_pair(t), o_high));
  // d2(p,j) = (1 - o(p,j)) * (e(p,j) * o(p,j)), as output_delta forms it.
  const __m128d one = _mm_set1_pd(1.0);
  const __m128d d2_low = rounded(_mm_mul_pd(_mm_sub_pd(one, o_low), _mm_mul_pd(e_low, o_low)));
  const __m128d d2_high = rounded(_mm_mul_pd(_mm_sub_pd(one, o_high), _mm_mul_pd(e_high, o_high)));
  alignas(16) float e[4];
  _mm_store_ps(e, singles(e_low, e_high));
  _mm_maskstore_ps(s.o + p * outputs, output_lanes, o);
  _mm_maskstore_ps(s.e + p * outputs, output_lanes, _mm_load_ps(e));
  // The squares added to sumerror in output order (squared_error), and the
  // test that the errors are numbers: output_errors_are_numbers's sum of
  // their absolute values is not a number exactly where one of them is not
  // (the others are numbers of one sign or +infinity).
  for (std::size_t j = 0; j < outputs; ++j) sumerror = sumerror + squared_error(e[j]);
  const __m128 errors = _mm_load_ps(e);
  if ((_mm_movemask_ps(_mm_cmpunord_ps(errors, errors)) & ((1 << outputs) - 1)) != 0) return false;
  const __m128 d2 = singles(d2_low, d2_high);
  _mm_maskstore_ps(s.d2 + p * outputs, output_lanes, d2);

  // The output layer's change, and the hidden error sums from each changed
  // row of v while it is in registers: changed_weight in single precision
  // (the sum of two singles rounded once to single precision is their sum
  // in double precision rounded).
  const __m128d eta2 = _mm_set1_pd(s.eta), alpha2 = _mm_set1_pd(s.alpha);
  const __m256d eta4 = _mm256_set1_pd(s.eta), alpha4 = _mm256_set1_pd(s.alpha);
  const Wide eta = L::all(s.eta), alpha = L::all(s.alpha);
  // Four changes from the pairs of feeds, and their previous changes.
  auto changes_of = [&eta2, &alpha2](__m128d delta, const __m128d feeding[2], __m128 previous) {
    return _mm_movelh_ps(weight_changes<TwoLanes>(delta, feeding[0], low_pair(previous), eta2, alpha2),
                         weight_changes<TwoLanes>(delta, feeding[1], high_pair(previous), eta2, alpha2));
  };
  __m128d sum_first[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
  Wide sum_group[Groups > 0 ? Groups : 1];
  __m256d sum_quad[Quads > 0 ? Quads : 1];
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Groups; ++g) sum_group[g] = L::zero();
#pragma GCC unroll 8
  for (std::size_t q = 0; q < Quads; ++q) sum_quad[q] = _mm256_setzero_pd();
  const __m128d d2_pairs[2] = {d2_low, d2_high};
  for (std::size_t j = 0; j < outputs; ++j) {
    const __m128d pair = d2_pairs[j / 2];
    const __m128d delta2 = j % 2 == 0 ? _mm_movedup_pd(pair) : _mm_unpackhi_pd(pair, pair);
    float* dv_row = dv + j * hidden;
    float* v_changed = s.v + j * hidden;
    {
      const __m128 change = changes_of(delta2, first, layout.load_first(dv_row));
      layout.store_first(dv_row, change);
      const __m128 weight = _mm_add_ps(layout.load_first(v_changed), change);
      layout.store_first(v_changed, weight);
      sum_first[0] = sum_step(sum_first[0], delta2, low_pair(weight));
      sum_first[1] = sum_step(sum_first[1], delta2, high_pair(weight));
    }
    const Wide delta = L::all(_mm_cvtsd_f64(delta2));
#pragma GCC unroll 8
    for (std::size_t g = 0; g < Groups; ++g) {
      const Narrow change = weight_changes<L>(delta, group[g], L::widen(Layout::load(dv_row, g)), eta, alpha);
      Layout::store(dv_row, g, change);
      const Narrow weight = L::add_singles(Layout::load(v_changed, g), change);
      Layout::store(v_changed, g, weight);
      sum_group[g] = sum_steps<L>(sum_group[g], delta, L::widen(weight));
    }
    const __m256d delta4 = _mm256_broadcastsd_pd(delta2);
#pragma GCC unroll 8
    for (std::size_t q = 0; q < Quads; ++q) {
      const __m128 change =
          weight_changes<FourLanes>(delta4, quad[q], _mm256_cvtps_pd(layout.load_quad(dv_row, q)), eta4, alpha4);
      layout.store_quad(dv_row, q, change);
      const __m128 weight = _mm_add_ps(layout.load_quad(v_changed, q), change);
      layout.store_quad(v_changed, q, weight);
      sum_quad[q] = sum_steps<FourLanes>(sum_quad[q], delta4, _mm256_cvtps_pd(weight));
    }
  }
  // The output biases.
  {
    float* du2 = s.du2 + p * outputs;
    const __m128 change =
        bias_changes<FourLanes>(_mm256_cvtps_pd(d2), _mm256_cvtps_pd(_mm_maskload_ps(du2, output_lanes)), eta4, alpha4);
    _mm_maskstore_ps(du2, output_lanes, change);
    _mm_maskstore_ps(s.u2, output_lanes, _mm_add_ps(output_bias, change));
  }

  // d1(p,k) = (1 - h(p,k)) * h(p,k) * the hidden error sum; from here on
  // first, group and quad hold the hidden deltas widened.
  float* d1 = s.d1 + p * hidden;
  {
    const __m128 delta =
        _mm_movelh_ps(hidden_deltas<TwoLanes>(first[0], sum_first[0]), hidden_deltas<TwoLanes>(first[1], sum_first[1]));
    layout.store_first(d1, delta);
    first[0] = low_pair(delta);
    first[1] = high_pair(delta);
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Groups; ++g) {
    const Narrow delta = hidden_deltas<L>(group[g], sum_group[g]);
    Layout::store(d1, g, delta);
    group[g] = L::widen(delta);
  }
#pragma GCC unroll 8
  for (std::size_t q = 0; q < Quads; ++q) {
    const __m128 delta = hidden_deltas<FourLanes>(quad[q], sum_quad[q]);
    layout.store_quad(d1, q, delta);
    quad[q] = _mm256_cvtps_pd(delta);
  }
  // The hidden layer's change, row by row of w (one per input), the next
  // pattern's rows asked for as they are done; then the hidden biases. The
  // products d1 x are formed the other way round: the same products.
  const std::size_t pattern_floats = hidden * inputs;
  for (std::size_t i = 0; i < inputs; ++i) {
    float* dw_row = dw + i * hidden;
    float* w_row = s.w + i * hidden;
    _mm_prefetch(reinterpret_cast<const char*>(dw_row + pattern_floats), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(dw_row + pattern_floats + hidden - 1), _MM_HINT_T1);
    const __m128 change = changes_of(_mm_set1_pd(wide(x[i])), first, layout.load_first(dw_row));
    layout.store_first(dw_row, change);
    layout.store_first(w_row, _mm_add_ps(layout.load_first(w_row), change));
    const Wide value = L::all(wide(x[i]));
#pragma GCC unroll 8
    for (std::size_t g = 0; g < Groups; ++g) {
      const Narrow group_change = weight_changes<L>(value, group[g], L::widen(Layout::load(dw_row, g)), eta, alpha);
      Layout::store(dw_row, g, group_change);
      Layout::store(w_row, g, L::add_singles(Layout::load(w_row, g), group_change));
    }
    const __m256d value4 = _mm256_set1_pd(wide(x[i]));
#pragma GCC unroll 8
    for (std::size_t q = 0; q < Quads; ++q) {
      const __m128 quad_change =
          weight_changes<FourLanes>(value4, quad[q], _mm256_cvtps_pd(layout.load_quad(dw_row, q)), eta4, alpha4);
      layout.store_quad(dw_row, q, quad_change);
      layout.store_quad(w_row, q, _mm_add_ps(layout.load_quad(w_row, q), quad_change));
    }
  }
  float* du1 = s.du1 + p * hidden;
  {
    const __m128 previous = layout.load_first(du1);
    const __m128 change = _mm_movelh_ps(bias_changes<TwoLanes>(first[0], low_pair(previous), eta2, alpha2),
                                        bias_changes<TwoLanes>(first[1], high_pair(previous), eta2, alpha2));
    layout.store_first(du1, change);
    layout.store_first(s.u1, _mm_add_ps(layout.load_first(s.u1), change));
  }
#pragma GCC unroll 8
  for (std::size_t g = 0; g < Groups; ++g) {
    const Narrow change = bias_changes<L>(group[g], L::widen(Layout::load(du1, g)), eta, alpha);
    Layout::store(du1, g, change);
    Layout::store(s.u1, g, L::add_singles(Layout::load(s.u1, g), change));
  }
#pragma GCC unroll 8
  for (std::size_t q = 0; q < Quads; ++q) {
    const __m128 change = bias_changes<FourLanes>(quad[q], _mm256_cvtps_pd(layout.load_quad(du1, q)), eta4, alpha4);
    layout.store_quad(du1, q, change);
    layout.store_quad(s.u1, q, _mm_add_ps(layout.load_quad(s.u1, q), change));
  }
  return true;
}

}  // namespace small_network

// A whole pattern of a network of 1 to network::small_network_hidden hidden
// and 1 to network::small_network_outputs output neurons on one thread.
template <class L>
bool small_network_pattern(const PhaseWork& work, double& sumerror) {
  constexpr std::size_t W = L::width;
  constexpr std::size_t most_groups = (network::small_network_hidden - 4) / W;
  const std::size_t hidden = work.stores->hidden;
  const std::size_t after_first = hidden > 4 ? hidden - 4 : 0;
  const std::size_t groups = after_first / W;
  const std::size_t quads = (after_first - W * groups + 3) / 4;
  bool changed = false;
  // The counts take 1 and more: one more than the groups and the quads.
  network::with_vector_count<most_groups + 1>(groups + 1, [&]<std::size_t GroupCount>() {
    network::with_vector_count<W / 4 + 1>(quads + 1, [&]<std::size_t QuadCount>() {
      changed = work.stores->outputs <= 2
                    ? small_network::pattern_of<L, GroupCount - 1, QuadCount - 1, 1>(work, sumerror)
                    : small_network::pattern_of<L, GroupCount - 1, QuadCount - 1, 2>(work, sumerror);
    });
  });
  return changed;
}

}  // namespace
}  // namespace train::fast_sweep
