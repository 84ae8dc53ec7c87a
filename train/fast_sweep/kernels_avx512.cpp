// The sweep kernels for CPUs with AVX-512 (F, DQ, BW and VL): the kernels of
// train/fast_sweep/wide_kernels.h on eight lanes, with the layer kernels of
// the same set. This translation unit is compiled with those instructions
// enabled, so everything in it but its entry point (fast_sweep::avx512) has
// internal linkage: the linker can never pick one of its functions for the
// portable path.

#include "network/layer_outputs.h"
#include "network/wide/eight_lanes.h"
#include "train/fast_sweep/sweep_kernels.h"
#include "train/fast_sweep/wide_kernels.h"

namespace train::fast_sweep {
namespace {

struct Avx512 {
  using Lanes = network::EightLanes;
  static constexpr auto column_layer_outputs = network::avx512::column_layer_outputs;
  static constexpr auto layer_outputs = network::avx512::layer_outputs;
};

}  // namespace

namespace avx512 {

SweepKernels kernels() { return kernels_of<Avx512>(); }

}  // namespace avx512
}  // namespace train::fast_sweep
