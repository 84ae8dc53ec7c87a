// The layer kernel for any CPU: plain scalar code, with the independent
// working sums of several neurons carried side by side so that their rounded
// chains overlap; the logistic by the C library's exp, as the plain forward
// pass.

#include "network/layer_outputs.h"

#include "network/logistic.h"
#include "network/precision.h"

namespace network {
namespace {

// Neurons whose working sums run side by side.
constexpr std::size_t chains = 4;

// For each row r in [begin, end) of `matrix` (rows of `columns` values):
// the working sum over the columns in order of values[c] times the weight,
// then plus bias[r]; out[r] is the logistic of that net input.
void logistic_of_rows(const float* matrix, std::size_t columns, const float* values, const float* bias,
                      std::size_t begin, std::size_t end, float* out) {
  std::size_t r = begin;
  for (; r + chains <= end; r += chains) {
    const float* row = matrix + r * columns;
    float sum[chains] = {};
    for (std::size_t c = 0; c < columns; ++c)
      for (std::size_t n = 0; n < chains; ++n)
        sum[n] = stored(wide(values[c]) * wide(row[n * columns + c]) + wide(sum[n]));
    for (std::size_t n = 0; n < chains; ++n)
      out[r + n] = stored(logistic(wide(stored(wide(sum[n]) + wide(bias[r + n])))));
  }
  for (; r < end; ++r) {
    const float* row = matrix + r * columns;
    float sum = 0.0f;
    for (std::size_t c = 0; c < columns; ++c) sum = stored(wide(values[c]) * wide(row[c]) + wide(sum));
    out[r] = stored(logistic(wide(stored(wide(sum) + wide(bias[r])))));
  }
}

// The same for weights that lie one row per column, `stride` apart.
void logistic_of_columns(const float* matrix, std::size_t columns, std::size_t stride, const float* values,
                         const float* bias, std::size_t begin, std::size_t end, float* out) {
  std::size_t r = begin;
  for (; r + chains <= end; r += chains) {
    float sum[chains] = {};
    for (std::size_t c = 0; c < columns; ++c)
      for (std::size_t n = 0; n < chains; ++n)
        sum[n] = stored(wide(values[c]) * wide(matrix[c * stride + r + n]) + wide(sum[n]));
    for (std::size_t n = 0; n < chains; ++n)
      out[r + n] = stored(logistic(wide(stored(wide(sum[n]) + wide(bias[r + n])))));
  }
  for (; r < end; ++r) {
    float sum = 0.0f;
    for (std::size_t c = 0; c < columns; ++c) sum = stored(wide(values[c]) * wide(matrix[c * stride + r]) + wide(sum));
    out[r] = stored(logistic(wide(stored(wide(sum) + wide(bias[r])))));
  }
}

}  // namespace

namespace portable {

void column_layer_outputs(const float* weights, std::size_t columns, std::size_t stride, const float* values,
                          const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t*,
                          const float*, std::size_t) {
  logistic_of_columns(weights, columns, stride, values, bias, begin, end, out);
}

void layer_outputs(const float* weights, std::size_t columns, const float* values, const float* bias, std::size_t begin,
                   std::size_t end, float* out, std::uint64_t*) {
  logistic_of_rows(weights, columns, values, bias, begin, end, out);
}

}  // namespace portable
}  // namespace network
