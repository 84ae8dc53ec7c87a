// The kernels for CPUs with AVX2 and FMA. This translation unit is compiled
// with those instructions enabled, so everything in it but its entry point
// (fast_sweep::avx2) has internal linkage and it calls no inline function of
// a shared header: the linker can never pick one of its functions for the
// portable path.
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

#include <immintrin.h>

#include "network/layer_outputs.h"
#include "network/precision.h"
#include "network/wide/avx2_lanes.h"
#include "train/delta_rule.h"
#include "train/fast_sweep/sweep_kernels.h"

namespace train::fast_sweep {
namespace {

using network::wide;
using network::avx2::rounded;
using network::avx2::widened;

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

void hidden_outputs(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  // The previous changes of the output layer for this thread's hidden
  // neurons, one stretch of memory, asked for now and changed two phases on.
  const std::size_t dv_share = (work.end - work.begin) * s.outputs;
  ask_for(s.dv + (work.p * s.hidden + work.begin) * s.outputs, dv_share < 8192 ? dv_share : 8192);
  network::avx2::column_layer_outputs(
      s.w + work.begin * s.inputs, s.inputs, work.end - work.begin, s.x + work.p * s.inputs, s.u1 + work.begin, 0,
      work.end - work.begin, s.h + work.p * s.hidden + work.begin, work.fallbacks,
      s.dw + (work.p * s.hidden + work.begin) * s.inputs, floats_ahead((work.end - work.begin) * s.inputs));
}

// Both layers' outputs and the errors of a whole pattern, for a small
// network on one thread: asks for the pattern's previous changes of the
// output layer as hidden_outputs does.
void small_network_outputs(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  ask_for(s.dv + work.p * s.hidden * s.outputs, s.hidden * s.outputs);
  float* o = s.o + work.p * s.outputs;
  float* e = s.e + work.p * s.outputs;
  const float* t = s.t + work.p * s.outputs;
  network::avx2::small_network_outputs(s.w, s.inputs, s.x + work.p * s.inputs, s.u1, s.hidden, s.h + work.p * s.hidden,
                                       s.v, s.u2, s.outputs, o, work.fallbacks);
  for (std::size_t j = 0; j < s.outputs; ++j) e[j] = output_error(t[j], o[j]);
}

void output_errors(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  float* o = s.o + work.p * s.outputs;
  float* e = s.e + work.p * s.outputs;
  const float* t = s.t + work.p * s.outputs;
  network::avx2::layer_outputs(s.v, s.hidden, s.h + work.p * s.hidden, s.u2, work.begin, work.end, o, work.fallbacks);
  for (std::size_t j = work.begin; j < work.end; ++j) e[j] = output_error(t[j], o[j]);
}

// Four new changes by the change rule (weight_change), before they are
// stored: `previous` holds the previous changes widened.
[[gnu::always_inline]] inline __m128 new_changes(__m256d delta, __m256d feed, __m256d previous, __m256d eta,
                                                 __m256d alpha) {
  return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(delta, feed), eta), _mm256_mul_pd(alpha, previous)));
}

// change = weight_change(delta, feed, change); weight = changed_weight(weight, change),
// over n values side by side; `feed` holds the feeding values widened. The
// sum of two singles rounded once to single precision is the sum in double
// precision rounded to single, so the weight is changed in single precision.
[[gnu::always_inline]] inline void change_row(double delta, const double* feed, float* change, float* weight,
                                              std::size_t n, double eta, double alpha, std::size_t ahead) {
  const __m256d d = _mm256_set1_pd(delta);
  const __m256d e = _mm256_set1_pd(eta);
  const __m256d a = _mm256_set1_pd(alpha);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    // The previous changes stream from memory once a sweep: ask for them
    // ahead of use.
    _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(change + i) + ahead * sizeof(float)),
                 _MM_HINT_T1);
    const __m128 changed0 = new_changes(d, _mm256_loadu_pd(feed + i), widened(change + i), e, a);
    const __m128 changed1 = new_changes(d, _mm256_loadu_pd(feed + i + 4), widened(change + i + 4), e, a);
    _mm_storeu_ps(change + i, changed0);
    _mm_storeu_ps(change + i + 4, changed1);
    _mm_storeu_ps(weight + i, _mm_add_ps(_mm_loadu_ps(weight + i), changed0));
    _mm_storeu_ps(weight + i + 4, _mm_add_ps(_mm_loadu_ps(weight + i + 4), changed1));
  }
  if (i + 4 <= n) {
    const __m128 changed = new_changes(d, _mm256_loadu_pd(feed + i), widened(change + i), e, a);
    _mm_storeu_ps(change + i, changed);
    _mm_storeu_ps(weight + i, _mm_add_ps(_mm_loadu_ps(weight + i), changed));
    i += 4;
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
template <typename Delta>
[[gnu::noinline]] void change_rows(const Delta* deltas, std::size_t rows, const double* feed, float* change,
                                   std::size_t change_step, float* weight, std::size_t weight_step, std::size_t n,
                                   double eta, double alpha, std::size_t ahead) {
  for (std::size_t r = 0; r < rows; ++r)
    change_row(static_cast<double>(deltas[r]), feed, change + r * change_step, weight + r * weight_step, n, eta, alpha,
               ahead);
}

// change_rows for `rows` rows of a whole tile of tile_neurons changes each,
// one after another from `change` on: the tile's feeding values, Eta and
// Alpha stay in registers across the rows, and a row costs no loop of its
// own. The same operations, in the same order, as change_row.
template <typename Delta>
[[gnu::noinline]] void change_tile_rows(const Delta* deltas, std::size_t rows, const double* feed, float* change,
                                        float* weight, std::size_t weight_step, double eta, double alpha,
                                        std::size_t ahead) {
  static_assert(tile_neurons == 16, "a tile's row is four vectors of four changes");
  const __m256d e = _mm256_set1_pd(eta);
  const __m256d a = _mm256_set1_pd(alpha);
  const __m256d feed0 = _mm256_loadu_pd(feed), feed1 = _mm256_loadu_pd(feed + 4), feed2 = _mm256_loadu_pd(feed + 8),
                feed3 = _mm256_loadu_pd(feed + 12);
  for (std::size_t r = 0; r < rows; ++r, change += tile_neurons, weight += weight_step) {
    // As change_row asks for them: once for every eight changes.
    const auto at = reinterpret_cast<std::uintptr_t>(change) + ahead * sizeof(float);
    _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T1);
    _mm_prefetch(reinterpret_cast<const char*>(at + 8 * sizeof(float)), _MM_HINT_T1);
    const __m256d d = _mm256_set1_pd(static_cast<double>(deltas[r]));
    const __m128 changed0 = new_changes(d, feed0, widened(change), e, a);
    const __m128 changed1 = new_changes(d, feed1, widened(change + 4), e, a);
    const __m128 changed2 = new_changes(d, feed2, widened(change + 8), e, a);
    const __m128 changed3 = new_changes(d, feed3, widened(change + 12), e, a);
    _mm_storeu_ps(change, changed0);
    _mm_storeu_ps(change + 4, changed1);
    _mm_storeu_ps(change + 8, changed2);
    _mm_storeu_ps(change + 12, changed3);
    _mm_storeu_ps(weight, _mm_add_ps(_mm_loadu_ps(weight), changed0));
    _mm_storeu_ps(weight + 4, _mm_add_ps(_mm_loadu_ps(weight + 4), changed1));
    _mm_storeu_ps(weight + 8, _mm_add_ps(_mm_loadu_ps(weight + 8), changed2));
    _mm_storeu_ps(weight + 12, _mm_add_ps(_mm_loadu_ps(weight + 12), changed3));
  }
}

// The rows of one tile of n changes: a whole tile by change_tile_rows, a
// narrower one by change_rows.
template <typename Delta>
void change_tile(const Delta* deltas, std::size_t rows, const double* feed, float* change, std::size_t n, float* weight,
                 std::size_t weight_step, double eta, double alpha, std::size_t ahead) {
  if (n == tile_neurons)
    change_tile_rows(deltas, rows, feed, change, weight, weight_step, eta, alpha, ahead);
  else
    change_rows(deltas, rows, feed, change, n, weight, weight_step, n, eta, alpha, ahead);
}

// change[n] = bias_change(delta[n], change[n]); bias[n] = changed_weight(bias[n], change[n]),
// for n in [begin, end): the bias neurons' changes, side by side.
void change_biases(const float* delta, float* change, float* bias, std::size_t begin, std::size_t end, double eta,
                   double alpha) {
  const __m256d e = _mm256_set1_pd(eta);
  const __m256d a = _mm256_set1_pd(alpha);
  std::size_t n = begin;
  for (; n + 4 <= end; n += 4) {
    __m128 changed =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(e, widened(delta + n)), _mm256_mul_pd(a, widened(change + n))));
    _mm_storeu_ps(change + n, changed);
    _mm_storeu_ps(bias + n, _mm_add_ps(_mm_loadu_ps(bias + n), changed));
  }
  for (; n < end; ++n) {
    change[n] = bias_change(wide(delta[n]), change[n], eta, alpha);
    bias[n] = changed_weight(bias[n], change[n]);
  }
}

// The values of a layer widened once for all the rows they feed.
void widen(const float* values, std::size_t n, double* wide_values) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) _mm256_storeu_pd(wide_values + i, widened(values + i));
  for (; i < n; ++i) wide_values[i] = wide(values[i]);
}

void change_output_layer(const PhaseWork& work) {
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
    widen(h + work.begin, share, work.scratch);
    const std::size_t ahead = distance_ahead(share * s.outputs, s.hidden * s.outputs);
    // Tile by tile: row j of a tile holds the changes of output j's weights
    // from the tile's hidden neurons.
    for (std::size_t b = work.begin; b < work.end; b += s.tile) {
      const std::size_t n = work.end - b < s.tile ? work.end - b : s.tile;
      change_tile(work.deltas, s.outputs, work.scratch + (b - work.begin), s.dv + (work.p * s.hidden + b) * s.outputs,
                  n, s.v + b, s.hidden, s.eta, s.alpha, ahead);
    }
  }
  change_biases(d2, du2, s.u2, work.output_begin, work.output_end, s.eta, s.alpha);
}

// d1(p,k) for four hidden neurons per vector, up to eight vectors side by
// side: the hidden error sums over the outputs in order, from the changed v.
template <int Vectors>
void hidden_delta_group(const SweepStores& s, std::size_t p, const double* d2, std::size_t k) {
  const float* h = s.h + p * s.hidden;
  float* d1 = s.d1 + p * s.hidden;
  __m256d sum[Vectors];
  for (int n = 0; n < Vectors; ++n) sum[n] = _mm256_setzero_pd();
  for (std::size_t j = 0; j < s.outputs; ++j) {
    const __m256d delta = _mm256_set1_pd(d2[j]);
    const float* v = s.v + j * s.hidden + k;
#pragma GCC unroll 8
    for (int n = 0; n < Vectors; ++n) sum[n] = rounded(_mm256_fmadd_pd(delta, widened(v + 4 * n), sum[n]));
  }
  const __m256d one = _mm256_set1_pd(1.0);
  for (int n = 0; n < Vectors; ++n) {
    __m256d hk = widened(h + k + 4 * n);
    _mm_storeu_ps(d1 + k + 4 * n, _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, hk), hk), sum[n])));
  }
}

void hidden_deltas(const SweepStores& s, std::size_t p, const double* d2, std::size_t begin, std::size_t end) {
  std::size_t k = begin;
  for (; k + 32 <= end; k += 32) hidden_delta_group<8>(s, p, d2, k);
  switch ((end - k) / 4) {
    case 7: hidden_delta_group<7>(s, p, d2, k); break;
    case 6: hidden_delta_group<6>(s, p, d2, k); break;
    case 5: hidden_delta_group<5>(s, p, d2, k); break;
    case 4: hidden_delta_group<4>(s, p, d2, k); break;
    case 3: hidden_delta_group<3>(s, p, d2, k); break;
    case 2: hidden_delta_group<2>(s, p, d2, k); break;
    case 1: hidden_delta_group<1>(s, p, d2, k); break;
    default: break;
  }
  k += (end - k) / 4 * 4;
  const float* h = s.h + p * s.hidden;
  float* d1 = s.d1 + p * s.hidden;
  for (; k < end; ++k) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < s.outputs; ++j) sum = hidden_error_sum_step(d2[j], s.v[j * s.hidden + k], sum);
    d1[k] = hidden_delta(h[k], sum);
  }
}

void change_hidden_layer(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  hidden_deltas(s, work.p, work.deltas, work.begin, work.end);
  const float* x = s.x + work.p * s.inputs;
  const float* d1 = s.d1 + work.p * s.hidden;
  float* du1 = s.du1 + work.p * s.hidden;
  if (work.begin < work.end) {
    // Row i of a tile: the changes of the weights from input i, whose
    // products d1(p,k) x(p,i) are the same products the other way round.
    const std::size_t share = work.end - work.begin;
    widen(d1 + work.begin, share, work.scratch);
    const std::size_t ahead = distance_ahead(share * s.inputs, s.hidden * s.inputs);
    float* w = s.w + work.begin * s.inputs;
    for (std::size_t b = work.begin; b < work.end; b += s.tile) {
      const std::size_t n = work.end - b < s.tile ? work.end - b : s.tile;
      change_tile(x, s.inputs, work.scratch + (b - work.begin), s.dw + (work.p * s.hidden + b) * s.inputs, n,
                  w + (b - work.begin), share, s.eta, s.alpha, ahead);
    }
  }
  change_biases(d1, du1, s.u1, work.begin, work.end, s.eta, s.alpha);
}

// The first `rows` lanes of a vector of four, as a mask.
[[gnu::always_inline]] inline __m128i first_lanes(std::size_t rows) {
  return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(rows < 4 ? rows : 4)), _mm_setr_epi32(0, 1, 2, 3));
}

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
  const __m128 changed = new_changes(delta, feed, _mm256_cvtps_pd(load_lanes(change, rows, valid)), eta, alpha);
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
template <int Vectors>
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
  const std::size_t last_rows = hidden - 4 * static_cast<std::size_t>(Vectors - 1);
  auto rows_of = [last_rows](int n) { return n < Vectors - 1 ? std::size_t{4} : last_rows; };
  const __m128i last = first_lanes(last_rows);
  __m256d feed[Vectors], sum[Vectors];
#pragma GCC unroll 8
  for (int n = 0; n < Vectors; ++n) {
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
    for (int n = 0; n < Vectors; ++n) {
      const __m128 changed_v = change_lanes(d, feed[n], dv + 4 * n, v + 4 * n, rows_of(n), last, eta, alpha);
      sum[n] = rounded(_mm256_fmadd_pd(d, _mm256_cvtps_pd(changed_v), sum[n]));
    }
  }
  change_biases(d2, s.du2 + p * outputs, s.u2, 0, outputs, s.eta, s.alpha);
  const __m256d one = _mm256_set1_pd(1.0);
  // From here on feed[n] holds the hidden deltas widened.
#pragma GCC unroll 8
  for (int n = 0; n < Vectors; ++n) {
    const __m128 delta = _mm256_cvtpd_ps(_mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(one, feed[n]), feed[n]), sum[n]));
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
    for (int n = 0; n < Vectors; ++n) change_lanes(d, feed[n], dw + 4 * n, w + 4 * n, rows_of(n), last, eta, alpha);
  }
  change_biases(d1, s.du1 + p * hidden, s.u1, 0, hidden, s.eta, s.alpha);
}

void small_network_changes(const PhaseWork& work) {
  switch ((work.stores->hidden + 3) / 4) {
    case 1: small_network_changes_of<1>(work); break;
    case 2: small_network_changes_of<2>(work); break;
    case 3: small_network_changes_of<3>(work); break;
    case 4: small_network_changes_of<4>(work); break;
    case 5: small_network_changes_of<5>(work); break;
    case 6: small_network_changes_of<6>(work); break;
    case 7: small_network_changes_of<7>(work); break;
    default: small_network_changes_of<8>(work); break;
  }
}

}  // namespace

namespace avx2 {

SweepKernels kernels() {
  return {hidden_outputs,      output_errors,         change_output_layer,
          change_hidden_layer, small_network_outputs, small_network_changes};
}

}  // namespace avx2

}  // namespace train::fast_sweep
