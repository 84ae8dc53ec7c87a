#pragma once

// The forward computation of one layer, one kernel per instruction set, each
// compiled in its own translation unit with that set's flags. The entry
// points of each set lie in a namespace named after it. This header holds
// declarations only, so that no inline function compiled for a wider
// instruction set can be chosen by the linker for the portable path.

#include <cstddef>
#include <cstdint>

namespace network {

// For each neuron r in [begin, end) of a layer whose weights lie one row per
// neuron (`columns` values each, the weights from every neuron of the layer
// before): the working sum over the columns in order of values[c] times the
// weight, rounded to single precision after every term, then plus bias[r];
// out[r] is the logistic of that net input, stored in single precision.
// fallbacks[0] counts the results that the C library's exp decided because
// the vector result lay too near a rounding boundary, fallbacks[1] those
// whose net input is not a number.
using LayerOutputs = void (*)(const float* weights, std::size_t columns, const float* values, const float* bias,
                              std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks);

// Layers so small that their sums are chains whose time is their latency,
// which wider vectors lengthen: every set forms the sums of at most
// small_layer_rows neurons from weights one row per column on four lanes,
// and of at most rows_in_pairs neurons from weights one row per neuron on
// pairs of lanes. The largest small network, small_network_hidden hidden
// and small_network_outputs output neurons, the fast sweep forms a pattern
// at a time in one pass (train/fast_sweep/small_network_kernel.h).
constexpr std::size_t small_layer_rows = 32;
constexpr std::size_t rows_in_pairs = 16;
constexpr std::size_t small_network_hidden = small_layer_rows;
constexpr std::size_t small_network_outputs = 4;

namespace portable {

// The layer outputs of a LayerOutputs kernel.
void layer_outputs(const float* weights, std::size_t columns, const float* values, const float* bias, std::size_t begin,
                   std::size_t end, float* out, std::uint64_t* fallbacks);

// The same outputs for weights that lie one row per column instead: the
// weight from neuron c of the layer before to neuron r is weights[c * stride + r].
// The `next_floats` floats from `next` on are those the caller works on
// next: the kernel may ask for them from memory while it computes.
void column_layer_outputs(const float* weights, std::size_t columns, std::size_t stride, const float* values,
                          const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                          const float* next, std::size_t next_floats);

}  // namespace portable

#if defined(QV_HAS_AVX2_KERNELS)
namespace avx2 {

// The same kernels for CPUs with AVX2 and FMA.
void layer_outputs(const float* weights, std::size_t columns, const float* values, const float* bias, std::size_t begin,
                   std::size_t end, float* out, std::uint64_t* fallbacks);
void column_layer_outputs(const float* weights, std::size_t columns, std::size_t stride, const float* values,
                          const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                          const float* next, std::size_t next_floats);

}  // namespace avx2
#endif

#if defined(QV_HAS_AVX512_KERNELS)
namespace avx512 {

// The same kernels for CPUs with AVX-512 (F, DQ, BW and VL).
void layer_outputs(const float* weights, std::size_t columns, const float* values, const float* bias, std::size_t begin,
                   std::size_t end, float* out, std::uint64_t* fallbacks);
void column_layer_outputs(const float* weights, std::size_t columns, std::size_t stride, const float* values,
                          const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                          const float* next, std::size_t next_floats);

}  // namespace avx512
#endif

}  // namespace network
