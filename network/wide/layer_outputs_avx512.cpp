// The layer kernels for CPUs with AVX-512 (F, DQ, BW and VL): the kernels of
// network/wide/layer_kernels.h on eight lanes. This translation unit is
// compiled with those instructions enabled, so everything in it but its
// entry points (network::avx512) has internal linkage: the linker can never
// pick one of its functions for the portable path.

#include "network/layer_outputs.h"
#include "network/wide/eight_lanes.h"
#include "network/wide/layer_kernels.h"

namespace network::avx512 {

void column_layer_outputs(const float* weights, std::size_t columns, std::size_t stride, const float* values,
                          const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                          const float* next, std::size_t next_floats) {
  logistic_of_columns<EightLanes>(weights, columns, stride, values, bias, begin, end, out, fallbacks, next,
                                  next_floats);
}

void layer_outputs(const float* weights, std::size_t columns, const float* values, const float* bias, std::size_t begin,
                   std::size_t end, float* out, std::uint64_t* fallbacks) {
  logistic_of_rows<EightLanes>(weights, columns, values, bias, begin, end, out, fallbacks);
}

}  // namespace network::avx512
