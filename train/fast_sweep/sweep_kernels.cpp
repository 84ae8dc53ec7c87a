#include "train/fast_sweep/sweep_kernels.h"

#include <iterator>

namespace train::fast_sweep {
namespace {

// One entry per instruction set, in the order of network::InstructionSet;
// none for a set the build does not hold, for which the portable kernels
// stand in, as the layer kernels do.
constexpr SweepKernels (*const kernels_of_set[])() = {
    portable::kernels,
#if defined(QV_HAS_AVX2_KERNELS)
    avx2::kernels,
#else
    nullptr,
#endif
#if defined(QV_HAS_AVX512_KERNELS)
    avx512::kernels,
#else
    nullptr,
#endif
};
static_assert(std::size(kernels_of_set) == network::instruction_set_count);

}  // namespace

SweepKernels kernels_for(network::InstructionSet set) {
  SweepKernels (*const kernels)() = kernels_of_set[static_cast<std::size_t>(set)];
  return kernels != nullptr ? kernels() : portable::kernels();
}

}  // namespace train::fast_sweep
