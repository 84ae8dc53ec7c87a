// The sweep kernels for CPUs with AVX2 and FMA: the kernels of
// train/fast_sweep/wide_kernels.h on four lanes, with the layer kernels of
// the same set. This translation unit is compiled with those instructions
// enabled, so everything in it but its entry point (fast_sweep::avx2) has
// internal linkage: the linker can never pick one of its functions for the
// portable path.

#include "network/layer_outputs.h"
#include "network/wide/four_lanes.h"
#include "train/fast_sweep/sweep_kernels.h"
#include "train/fast_sweep/wide_kernels.h"

namespace train::fast_sweep {
namespace {

struct Avx2 {
  using Lanes = network::FourLanes;
  static constexpr auto column_layer_outputs = network::avx2::column_layer_outputs;
  static constexpr auto layer_outputs = network::avx2::layer_outputs;
};

}  // namespace

namespace avx2 {

SweepKernels kernels() { return kernels_of<Avx2>(); }

}  // namespace avx2
}  // namespace train::fast_sweep
