// The kernels for any CPU: plain scalar code, with the independent working
// sums of several neurons carried side by side so that their rounded chains
// overlap. Every value is formed by the same operations, in the same order,
// as in the plain loop.

#include "network/layer_outputs.h"
#include "network/precision.h"
#include "train/delta_rule.h"
#include "train/fast_sweep/sweep_kernels.h"

namespace train::fast_sweep {
namespace {

using network::wide;

// Neurons whose working sums run side by side.
constexpr std::size_t chains = 4;

void hidden_outputs(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  network::portable::column_layer_outputs(s.w + work.begin * s.inputs, s.inputs, work.end - work.begin,
                                          s.x + work.p * s.inputs, s.u1 + work.begin, 0, work.end - work.begin,
                                          s.h + work.p * s.hidden + work.begin, work.fallbacks, nullptr, 0);
}

void output_errors(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  float* o = s.o + work.p * s.outputs;
  float* e = s.e + work.p * s.outputs;
  const float* t = s.t + work.p * s.outputs;
  network::portable::layer_outputs(s.v, s.hidden, s.h + work.p * s.hidden, s.u2, work.begin, work.end, o,
                                   work.fallbacks);
  for (std::size_t j = work.begin; j < work.end; ++j) e[j] = output_error(t[j], o[j]);
}

void change_output_layer(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  const double eta = s.eta;
  const double alpha = s.alpha;
  const float* h = s.h + work.p * s.hidden;
  const float* o = s.o + work.p * s.outputs;
  const float* e = s.e + work.p * s.outputs;
  float* d2 = s.d2 + work.p * s.outputs;
  float* du2 = s.du2 + work.p * s.outputs;
  for (std::size_t j = 0; j < s.outputs; ++j) {
    const float delta = output_delta(o[j], e[j]);
    work.deltas[j] = wide(delta);
    if (j >= work.output_begin && j < work.output_end) d2[j] = delta;
  }
  for (std::size_t b = work.begin; b < work.end; b += s.tile) {
    const std::size_t n = work.end - b < s.tile ? work.end - b : s.tile;
    for (std::size_t j = 0; j < s.outputs; ++j) {
      const double delta = work.deltas[j];
      // Row j of the tile.
      float* dv = s.dv + (work.p * s.hidden + b) * s.outputs + j * n;
      float* v = s.v + j * s.hidden + b;
      for (std::size_t k = 0; k < n; ++k) {
        dv[k] = weight_change(delta, wide(h[b + k]), dv[k], eta, alpha);
        v[k] = changed_weight(v[k], dv[k]);
      }
    }
  }
  for (std::size_t j = work.output_begin; j < work.output_end; ++j) {
    du2[j] = bias_change(work.deltas[j], du2[j], eta, alpha);
    s.u2[j] = changed_weight(s.u2[j], du2[j]);
  }
}

// d1(p,k) for k in [begin, end): the hidden error sum over the outputs in
// order, from the hidden-to-output weights as just changed.
void hidden_deltas(const SweepStores& s, std::size_t p, const double* d2, std::size_t begin, std::size_t end) {
  const float* h = s.h + p * s.hidden;
  float* d1 = s.d1 + p * s.hidden;
  std::size_t k = begin;
  for (; k + chains <= end; k += chains) {
    float sum[chains] = {};
    for (std::size_t j = 0; j < s.outputs; ++j)
      for (std::size_t n = 0; n < chains; ++n) sum[n] = hidden_error_sum_step(d2[j], s.v[j * s.hidden + k + n], sum[n]);
    for (std::size_t n = 0; n < chains; ++n) d1[k + n] = hidden_delta(h[k + n], sum[n]);
  }
  for (; k < end; ++k) {
    float sum = 0.0f;
    for (std::size_t j = 0; j < s.outputs; ++j) sum = hidden_error_sum_step(d2[j], s.v[j * s.hidden + k], sum);
    d1[k] = hidden_delta(h[k], sum);
  }
}

void change_hidden_layer(const PhaseWork& work) {
  const SweepStores& s = *work.stores;
  const double eta = s.eta;
  const double alpha = s.alpha;
  hidden_deltas(s, work.p, work.deltas, work.begin, work.end);
  const float* x = s.x + work.p * s.inputs;
  const float* d1 = s.d1 + work.p * s.hidden;
  float* du1 = s.du1 + work.p * s.hidden;
  // The block of this thread's hidden neurons, one row per input, and the
  // tiles of their changes, each one row per input.
  const std::size_t share = work.end - work.begin;
  float* w_block = s.w + work.begin * s.inputs;
  for (std::size_t b = work.begin; b < work.end; b += s.tile) {
    const std::size_t n = work.end - b < s.tile ? work.end - b : s.tile;
    float* dw = s.dw + (work.p * s.hidden + b) * s.inputs;
    float* w = w_block + (b - work.begin);
    for (std::size_t i = 0; i < s.inputs; ++i) {
      const double feed = wide(x[i]);
      for (std::size_t k = 0; k < n; ++k) {
        float& change = dw[i * n + k];
        change = weight_change(wide(d1[b + k]), feed, change, eta, alpha);
        w[i * share + k] = changed_weight(w[i * share + k], change);
      }
    }
  }
  for (std::size_t k = work.begin; k < work.end; ++k) {
    du1[k] = bias_change(wide(d1[k]), du1[k], eta, alpha);
    s.u1[k] = changed_weight(s.u1[k], du1[k]);
  }
}

}  // namespace

namespace portable {

SweepKernels kernels() {
  return {hidden_outputs, output_errors, change_output_layer, change_hidden_layer, nullptr, nullptr};
}

}  // namespace portable

}  // namespace train::fast_sweep
