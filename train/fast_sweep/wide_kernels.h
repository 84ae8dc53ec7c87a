#pragma once

// The sweep kernels of the wider instruction sets, written once over the
// lanes of a set (network/wide/four_lanes.h, eight_lanes.h) and included by
// each set's own unit (kernels_<set>.cpp), which hands them its layer
// kernels and names its entry point. Internal linkage: every unit keeps its
// own copy, compiled for its own set.
//
// The bits are those of the plain loop:
// - several neurons' working sums run side by side in the lanes, each keeping
//   its own order of terms and its rounding to single precision after every
//   term;
// - a product of two widened singles is exact in double precision, so there,
//   and only there, a fused multiply-add gives the value of the multiply then
//   add; every other formula uses separate operations in the plain order;
// - the layers' outputs come from the layer kernel of the same instruction
//   set (network/wide/).

#include <cstddef>
#include <cstdint>

#include "network/precision.h"
#include "network/wide/four_lanes.h"
#include "network/wide/vector_count.h"
#include "train/delta_rule.h"
#include "train/fast_sweep/delta_rule_lanes.h"
#include "train/fast_sweep/small_network_kernel.h"
#include "train/fast_sweep/sweep_kernels.h"

namespace train::fast_sweep {
namespace {

using network::FourLanes;
using network::wide;
using network::with_vector_count;

// How far ahead of the previous change in use the changes are asked for,
// in floats: where a thread's share of a pattern's changes fits well in the
// core's second-level cache, the same place in the next pattern, so that
// the stream from memory runs through every phase of a pattern and not only
// through the changes; otherwise a short way ahead in this pattern.
constexpr std::size_t near_distance = 1024;
constexpr std::size_t largest_share_ahead = 32 * 1024;

std::size_t distance_ahead(std::size_t share, std::size_t pattern) {
  return share <= largest_share_ahead ? pattern : near_distance;
}

// The previous changes of the hidden layer that a pattern changes next,
// asked for while its hidden sums run, up to what the core's second-level
// cache holds well beside the weights; none where the changes of the
// pattern before asked for them already.
std::size_t floats_ahead(std::size_t floats) {
  constexpr std::size_t most = 64 * 1024;
  if (floats <= largest_share_ahead) return 0;
  return floats < most ? floats : most;
}

// The first and the end of the cache lines of n floats from `values` on.
const char* first_line(const float* values) {
  return reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(values) & ~std::uintptr_t{63});
}
const char* end_of(const float* values, std::size_t n) { return reinterpret_cast<const char*>(values + n); }

// Those lines asked for into the second-level cache.
void ask_for(const float* values, std::size_t n) {
  for (const char* line = first_line(values); line < end_of(values, n); line += 64) _mm_prefetch(line, _MM_HINT_T1);
}

// Those lines asked for to be written (PREFETCHW: only where the CPU has it).
void ask_for_writing(const float* values, std::size_t n) {
  for (const char* line = first_line(values); line < end_of(values, n); line += 64) __builtin_prefetch(line, 1, 3);
}

// Set: the lanes of an instruction set (Set::Lanes) and its layer kernels
// (Set::column_layer_outputs and Set::layer_outputs of
// network/layer_outputs.h).

template <class Set>
void hidden_outputs(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  // The previous changes of the output layer for this thread's hidden
  // neurons, one stretch of memory, asked for now and changed two phases on.
  const std::size_t dv_share = (work.end - work.begin) * s.outputs;
  ask_for(s.dv + (work.p * s.hidden + work.begin) * s.outputs, dv_share < 8192 ? dv_share : 8192);
  Set::column_layer_outputs(s.w + work.begin * s.inputs, s.inputs, work.end - work.begin, s.x + work.p * s.inputs,
                            s.u1 + work.begin, 0, work.end - work.begin, s.h + work.p * s.hidden + work.begin,
                            work.fallbacks, s.dw + (work.p * s.hidden + work.begin) * s.inputs,
                            floats_ahead((work.end - work.begin) * s.inputs));
}

template <class Set>
void output_errors(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  float* o = s.o + work.p * s.outputs;
  float* e = s.e + work.p * s.outputs;
  const float* t = s.t + work.p * s.outputs;
  Set::layer_outputs(s.v, s.hidden, s.h + work.p * s.hidden, s.u2, work.begin, work.end, o, work.fallbacks);
  for (std::size_t j = work.begin; j < work.end; ++j) e[j] = output_error(t[j], o[j]);
}

// change = weight_change(delta, feed, change); weight = changed_weight(weight, change),
// over n values side by side; `feed` holds the feeding values widened. The
// sum of two singles rounded once to single precision is the sum in double
// precision rounded to single, so the weight is changed in single precision.
template <class L>
[[gnu::always_inline]] inline void change_row(double delta, const double* feed, float* change, float* weight,
                                              std::size_t n, double eta, double alpha, std::size_t ahead) {
  constexpr std::size_t W = L::width;
  const typename L::Wide d = L::all(delta);
  const typename L::Wide e = L::all(eta);
  const typename L::Wide a = L::all(alpha);
  std::size_t i = 0;
  for (; i + 2 * W <= n; i += 2 * W) {
    // The previous changes stream from memory once a sweep: ask for them
    // ahead of use.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(change + i) + ahead * sizeof(float)),
                 _MM_HINT_T1);
    const auto changed0 = weight_changes<L>(d, L::load_wide(feed + i), L::widened(change + i), e, a);
    const auto changed1 = weight_changes<L>(d, L::load_wide(feed + i + W), L::widened(change + i + W), e, a);
    L::store(change + i, changed0);
    L::store(change + i + W, changed1);
    L::store(weight + i, L::add_singles(L::load(weight + i), changed0));
    L::store(weight + i + W, L::add_singles(L::load(weight + i + W), changed1));
  }
  if (i + W <= n) {
    const auto changed = weight_changes<L>(d, L::load_wide(feed + i), L::widened(change + i), e, a);
    L::store(change + i, changed);
    L::store(weight + i, L::add_singles(L::load(weight + i), changed));
    i += W;
  }
  for (; i < n; ++i) {
    change[i] = weight_change(delta, feed[i], change[i], eta, alpha);
    weight[i] = changed_weight(weight[i], change[i]);
  }
}

// change_row for each of `rows` rows: row r has the delta deltas[r], its
// changes from change + r * change_step and its weights from
// weight + r * weight_step. A function of its own, so that the loop over
// the rows keeps what every row shares in registers.
template <class L, typename Delta>
[[gnu::noinline]] void change_rows(const Delta* deltas, std::size_t rows, const double* feed, float* change,
                                   std::size_t change_step, float* weight, std::size_t weight_step, std::size_t n,
                                   double eta, double alpha, std::size_t ahead) {
  for (std::size_t r = 0; r < rows; ++r)
    change_row<L>(static_cast<double>(deltas[r]), feed, change + r * change_step, weight + r * weight_step, n, eta,
                  alpha, ahead);
}

// change_rows for `rows` rows of a whole tile of tile_neurons changes each,
// one after another from `change` on: the tile's feeding values, Eta and
// Alpha stay in registers across the rows, and a row costs no loop of its
// own. The same operations, in the same order, as change_row.
template <class L, typename Delta>
[[gnu::noinline]] void change_tile_rows(const Delta* deltas, std::size_t rows, const double* feed, float* change,
                                        float* weight, std::size_t weight_step, double eta, double alpha,
                                        std::size_t ahead) {
  constexpr std::size_t W = L::width;
  constexpr std::size_t vectors = tile_neurons / W;
  static_assert(tile_neurons % W == 0, "a tile's row is whole vectors");
  const typename L::Wide e = L::all(eta);
  const typename L::Wide a = L::all(alpha);
  typename L::Wide tile_feed[vectors];
#pragma GCC unroll 4
  for (std::size_t v = 0; v < vectors; ++v) tile_feed[v] = L::load_wide(feed + W * v);
  for (std::size_t r = 0; r < rows; ++r, change += tile_neurons, weight += weight_step) {
    // As change_row asks for them: once for every eight changes.
    const auto at = reinterpret_cast<std::uintptr_t>(change) + ahead * sizeof(float);
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(at + 8 * sizeof(float)), _MM_HINT_T1);
    const typename L::Wide d = L::all(static_cast<double>(deltas[r]));
    typename L::Narrow changed[vectors];
#pragma GCC unroll 4
    for (std::size_t v = 0; v < vectors; ++v)
      changed[v] = weight_changes<L>(d, tile_feed[v], L::widened(change + W * v), e, a);
#pragma GCC unroll 4
    for (std::size_t v = 0; v < vectors; ++v) L::store(change + W * v, changed[v]);
#pragma GCC unroll 4
    for (std::size_t v = 0; v < vectors; ++v)
      L::store(weight + W * v, L::add_singles(L::load(weight + W * v), changed[v]));
  }
}

// The rows of one tile of n changes: a whole tile by change_tile_rows, a
// narrower one by change_rows.
template <class L, typename Delta>
void change_tile(const Delta* deltas, std::size_t rows, const double* feed, float* change, std::size_t n, float* weight,
                 std::size_t weight_step, double eta, double alpha, std::size_t ahead) {
  if (n == tile_neurons)
    change_tile_rows<L>(deltas, rows, feed, change, weight, weight_step, eta, alpha, ahead);
  else
    change_rows<L>(deltas, rows, feed, change, n, weight, weight_step, n, eta, alpha, ahead);
}

// change[n] = bias_change(delta[n], change[n]); bias[n] = changed_weight(bias[n], change[n]),
// for n in [begin, end): the bias neurons' changes, side by side.
template <class L>
void change_biases(const float* delta, float* change, float* bias, std::size_t begin, std::size_t end, double eta,
                   double alpha) {
  constexpr std::size_t W = L::width;
  const typename L::Wide e = L::all(eta);
  const typename L::Wide a = L::all(alpha);
  std::size_t n = begin;
  for (; n + W <= end; n += W) {
    const auto changed = bias_changes<L>(L::widened(delta + n), L::widened(change + n), e, a);
    L::store(change + n, changed);
    L::store(bias + n, L::add_singles(L::load(bias + n), changed));
  }
  for (; n < end; ++n) {
    change[n] = bias_change(wide(delta[n]), change[n], eta, alpha);
    bias[n] = changed_weight(bias[n], change[n]);
  }
}

// The values of a layer widened once for all the rows they feed.
template <class L>
void widen(const float* values, std::size_t n, double* wide_values) {
  constexpr std::size_t W = L::width;
  std::size_t i = 0;
  for (; i + W <= n; i += W) L::store_wide(wide_values + i, L::widened(values + i));
  for (; i < n; ++i) wide_values[i] = wide(values[i]);
}

template <class Set>
void change_output_layer(const PhaseWork& work) {
  using L = typename Set::Lanes;
  const SweepStores& s = *work.stores;
  const float* h = s.h + work.p * s.hidden;
  const float* o = s.o + work.p * s.outputs;
  const float* e = s.e + work.p * s.outputs;
  float* d2 = s.d2 + work.p * s.outputs;
  float* du2 = s.du2 + work.p * s.outputs;
  // This thread's hidden-to-output weights were read by the threads that
  // formed the outputs: ask for them back, all at once, for writing.
  if (s.prefetch_for_writing && work.begin < work.end)
    for (std::size_t j = 0; j < s.outputs; ++j) ask_for_writing(s.v + j * s.hidden + work.begin, work.end - work.begin);
  for (std::size_t j = 0; j < s.outputs; ++j) {
    const float delta = output_delta(o[j], e[j]);
    work.deltas[j] = wide(delta);
    if (j >= work.output_begin && j < work.output_end) d2[j] = delta;
  }
  if (work.begin < work.end) {
    const std::size_t share = work.end - work.begin;
    widen<L>(h + work.begin, share, work.scratch);
    const std::size_t ahead = distance_ahead(share * s.outputs, s.hidden * s.outputs);
    // Tile by tile: row j of a tile holds the changes of output j's weights
    // from the tile's hidden neurons.
    for (std::size_t b = work.begin; b < work.end; b += s.tile) {
      const std::size_t n = work.end - b < s.tile ? work.end - b : s.tile;
      change_tile<L>(work.deltas, s.outputs, work.scratch + (b - work.begin),
                     s.dv + (work.p * s.hidden + b) * s.outputs, n, s.v + b, s.hidden, s.eta, s.alpha, ahead);
    }
  }
  change_biases<L>(d2, du2, s.u2, work.output_begin, work.output_end, s.eta, s.alpha);
}

// d1(p,k) for a vector of hidden neurons per lane, Vectors vectors side by
// side: the hidden error sums over the outputs in order, from the changed v.
template <class L, std::size_t Vectors>
void hidden_delta_group(const SweepStores& s, std::size_t p, const double* d2, std::size_t k) {
  constexpr std::size_t W = L::width;
  const float* h = s.h + p * s.hidden;
  float* d1 = s.d1 + p * s.hidden;
  typename L::Wide sum[Vectors];
  for (std::size_t n = 0; n < Vectors; ++n) sum[n] = L::zero();
  for (std::size_t j = 0; j < s.outputs; ++j) {
    const typename L::Wide delta = L::all(d2[j]);
    const float* v = s.v + j * s.hidden + k;
#pragma GCC unroll 16
    for (std::size_t n = 0; n < Vectors; ++n) sum[n] = sum_steps<L>(sum[n], delta, L::widened(v + W * n));
  }
  for (std::size_t n = 0; n < Vectors; ++n) {
    const std::size_t at = k + W * n;
    const typename L::Wide hk = L::widened(h + at);
    L::store(d1 + at, hidden_deltas<L>(hk, sum[n]));
  }
}

template <class L>
void hidden_deltas(const SweepStores& s, std::size_t p, const double* d2, std::size_t begin, std::size_t end) {
  constexpr std::size_t W = L::width;
  constexpr std::size_t group = 8 * W;
  std::size_t k = begin;
  for (; k + group <= end; k += group) hidden_delta_group<L, 8>(s, p, d2, k);
  if ((end - k) / W > 0)
    with_vector_count<7>(((end - k) / W), [&]<std::size_t Vectors>() { hidden_delta_group<L, Vectors>(s, p, d2, k); });
  k += (end - k) / W * W;
  const float* h = s.h + p * s.hidden;
  float* d1 = s.d1 + p * s.hidden;
  for (; k < end; ++k) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < s.outputs; ++j) sum = hidden_error_sum_step(d2[j], s.v[j * s.hidden + k], sum);
    d1[k] = hidden_delta(h[k], sum);
  }
}

template <class Set>
void change_hidden_layer(const PhaseWork& work) {
  using L = typename Set::Lanes;
  const SweepStores& s = *work.stores;
  hidden_deltas<L>(s, work.p, work.deltas, work.begin, work.end);
  const float* x = s.x + work.p * s.inputs;
  const float* d1 = s.d1 + work.p * s.hidden;
  float* du1 = s.du1 + work.p * s.hidden;
  if (work.begin < work.end) {
    // Row i of a tile: the changes of the weights from input i, whose
    // products d1(p,k) x(p,i) are the same products the other way round.
    const std::size_t share = work.end - work.begin;
    widen<L>(d1 + work.begin, share, work.scratch);
    const std::size_t ahead = distance_ahead(share * s.inputs, s.hidden * s.inputs);
    float* w = s.w + work.begin * s.inputs;
    for (std::size_t b = work.begin; b < work.end; b += s.tile) {
      const std::size_t n = work.end - b < s.tile ? work.end - b : s.tile;
      change_tile<L>(x, s.inputs, work.scratch + (b - work.begin), s.dw + (work.p * s.hidden + b) * s.inputs, n,
                     w + (b - work.begin), share, s.eta, s.alpha, ahead);
    }
  }
  change_biases<L>(d1, du1, s.u1, work.begin, work.end, s.eta, s.alpha);
}

// --- Both changes of a small network --------------------------------------
//
// Four lanes and the same code for every set: a network this small is
// chains whose time is their latency.

// The first `rows` lanes of a vector of four, as a mask.
[[gnu::always_inline]] inline __m128i first_lanes(std::size_t rows) { return FourLanes::first(rows); }

// Four values from `values` on, of which the first `rows` are read (the
// others read as zero), and stored.
[[gnu::always_inline]] inline __m128 load_lanes(const float* values, std::size_t rows, __m128i valid) {
  return rows >= 4 ? _mm_loadu_ps(values) : _mm_maskload_ps(values, valid);
}
[[gnu::always_inline]] inline void store_lanes(float* values, std::size_t rows, __m128i valid, __m128 result) {
  if (rows >= 4)
    _mm_storeu_ps(values, result);
  else
    _mm_maskstore_ps(values, valid, result);
}

// The changes of up to four weights side by side, as change_row forms them,
// of which the first `rows` are read and stored; the changed weights.
[[gnu::always_inline]] inline __m128 change_lanes(__m256d delta, __m256d feed, float* change, float* weight,
                                                  std::size_t rows, __m128i valid, __m256d eta, __m256d alpha) {
  const __m128 changed =
      weight_changes<FourLanes>(delta, feed, _mm256_cvtps_pd(load_lanes(change, rows, valid)), eta, alpha);
  store_lanes(change, rows, valid, changed);
  const __m128 changed_weight = _mm_add_ps(load_lanes(weight, rows, valid), changed);
  store_lanes(weight, rows, valid, changed_weight);
  return changed_weight;
}

// Both changes of a pattern for a network of at most 32 hidden neurons on
// one thread, Vectors vectors of four hidden neurons: the values of
// change_output_layer and then change_hidden_layer, with the hidden error
// sums taken from each changed row of v while it is in registers instead of
// read back.
template <std::size_t Vectors>
void small_network_changes_of(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  const std::size_t hidden = s.hidden, outputs = s.outputs, p = work.p;
  const float* h = s.h + p * hidden;
  const float* o = s.o + p * s.outputs;
  const float* e = s.e + p * s.outputs;
  float* d2 = s.d2 + p * outputs;
  float* d1 = s.d1 + p * hidden;
  const __m256d eta = _mm256_set1_pd(s.eta), alpha = _mm256_set1_pd(s.alpha);
  // The neurons of vector n: 4 but in the last.
  const std::size_t last_rows = hidden - 4 * (Vectors - 1);
  auto rows_of = [last_rows](std::size_t n) { return n < Vectors - 1 ? std::size_t{4} : last_rows; };
  const __m128i last = first_lanes(last_rows);
  __m256d feed[Vectors], sum[Vectors];
#pragma GCC unroll 8
  for (std::size_t n = 0; n < Vectors; ++n) {
    feed[n] = _mm256_cvtps_pd(load_lanes(h + 4 * n, rows_of(n), last));
    sum[n] = _mm256_setzero_pd();
  }
  for (std::size_t j = 0; j < outputs; ++j) {
    const float delta = output_delta(o[j], e[j]);
    d2[j] = delta;
    const __m256d d = _mm256_set1_pd(wide(delta));
    float* dv = s.dv + p * hidden * outputs + j * hidden;
    float* v = s.v + j * hidden;
#pragma GCC unroll 8
    for (std::size_t n = 0; n < Vectors; ++n) {
      const __m128 changed_v = change_lanes(d, feed[n], dv + 4 * n, v + 4 * n, rows_of(n), last, eta, alpha);
      sum[n] = sum_steps<FourLanes>(sum[n], d, _mm256_cvtps_pd(changed_v));
    }
  }
  change_biases<FourLanes>(d2, s.du2 + p * outputs, s.u2, 0, outputs, s.eta, s.alpha);
  // From here on feed[n] holds the hidden deltas widened.
#pragma GCC unroll 8
  for (std::size_t n = 0; n < Vectors; ++n) {
    const __m128 delta = hidden_deltas<FourLanes>(feed[n], sum[n]);
    store_lanes(d1 + 4 * n, rows_of(n), last, delta);
    feed[n] = _mm256_cvtps_pd(delta);
  }
  // The rows of w, one per input, each as Vectors vectors with the deltas
  // in registers; the same changes as change_rows.
  const float* x = s.x + p * s.inputs;
  float* dw = s.dw + p * hidden * s.inputs;
  float* w = s.w;
  const std::size_t ahead = distance_ahead(hidden * s.inputs, hidden * s.inputs);
  for (std::size_t i = 0; i < s.inputs; ++i, dw += hidden, w += hidden) {
    // The next pattern's changes of this row, as change_rows asks for them:
    // a row of at most 32 floats lies on at most three cache lines.
    _mm_prefetch(reinterpret_cast<const char*>(dw + ahead), _MM_HINT_T1);
    if (Vectors > 4) _mm_prefetch(reinterpret_cast<const char*>(dw + ahead + 16), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(dw + ahead + hidden - 1), _MM_HINT_T1);
    const __m256d d = _mm256_set1_pd(wide(x[i]));
#pragma GCC unroll 8
    for (std::size_t n = 0; n < Vectors; ++n)
      change_lanes(d, feed[n], dw + 4 * n, w + 4 * n, rows_of(n), last, eta, alpha);
  }
  change_biases<FourLanes>(d1, s.du1 + p * hidden, s.u1, 0, hidden, s.eta, s.alpha);
}

void small_network_changes(const PhaseWork& work) {
  with_vector_count<8>(((work.stores->hidden + 3) / 4),
                       [&]<std::size_t Vectors>() { small_network_changes_of<Vectors>(work); });
}

// The kernels of a set.
template <class Set>
SweepKernels kernels_of() {
  return {hidden_outputs<Set>,
          output_errors<Set>,
          change_output_layer<Set>,
          change_hidden_layer<Set>,
          small_network_pattern<typename Set::Lanes>,
          small_network_changes};
}

}  // namespace
}  // namespace train::fast_sweep
