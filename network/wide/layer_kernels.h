#pragma once

// The layer kernels of the wider instruction sets, written once over the
// lanes of a set (network/wide/four_lanes.h, eight_lanes.h) and included by
// each set's own unit (layer_outputs_<set>.cpp), which names its entry
// points. Internal linkage: every unit keeps its own copy, compiled for its
// own set.
//
// The bits are those of the plain forward pass:
// - several neurons' working sums run side by side in the lanes, each keeping
//   its own order of terms and its rounding to single precision after every
//   term;
// - a product of two widened singles is exact in double precision, so there,
//   and only there, a fused multiply-add gives the value of the multiply then
//   add;
// - the logistic is decided by a vector exponential wherever its error bound
//   proves the single-precision result, and by the C library's exp otherwise
//   (network/wide/logistic_lanes.h).

#include <cstddef>
#include <cstdint>

#include "network/layer_outputs.h"
#include "network/precision.h"
#include "network/wide/four_lanes.h"
#include "network/wide/logistic_lanes.h"
#include "network/wide/vector_count.h"

namespace network {
namespace {

// --- Working sums across rows ---------------------------------------------
//
// For each row r of a matrix whose rows hold `columns` values: the working
// sum over the columns in order of values[c] times the row's value, then
// plus bias[r], and the logistic of that net input. Rows go in blocks of
// two vectors of lanes, up to four blocks side by side; four columns of a
// block's rows are turned into four column vectors in registers.

// A block's working sums as two vectors of lanes.
template <class L>
struct BlockSums {
  typename L::Wide low, high;
};

// One step of a block's working sums: plus value times the column, rounded.
template <class L>
[[gnu::always_inline]] inline void step(BlockSums<L>& sums, typename L::Wide value, typename L::Block column) {
  sums.low = L::rounded(L::fused_multiply_add(value, L::widen_low(column), sums.low));
  sums.high = L::rounded(L::fused_multiply_add(value, L::widen_high(column), sums.high));
}

// Four columns from c on of a block's rows, row[0] to row[2 width - 1].
template <class L>
[[gnu::always_inline]] inline void steps_of_four_columns(const float* const* row, std::size_t c,
                                                         const typename L::Wide value[4], BlockSums<L>& sums) {
  typename L::Block column[4];
  L::four_columns(row, c, column);
#pragma GCC unroll 4
  for (std::size_t n = 0; n < 4; ++n) step<L>(sums, value[n], column[n]);
}

// The net inputs' logistic for the rows of a block from r0 on, the rows
// below `end` stored; the others are neither read nor written.
template <class L>
[[gnu::always_inline]] inline void store_block(BlockSums<L> sums, const float* bias, std::size_t r0, std::size_t end,
                                               float* out, std::uint64_t* fallbacks) {
  constexpr std::size_t block = 2 * L::width;
  const std::size_t rows = end - r0 < block ? end - r0 : block;
  const typename L::Block biases = L::load_block(bias + r0, rows);
  const typename L::Wide low = L::rounded(L::add(sums.low, L::widen_low(biases)));
  const typename L::Wide high = L::rounded(L::add(sums.high, L::widen_high(biases)));
  L::store_block(out + r0, rows, L::join(logistic_of<L>(low, fallbacks), logistic_of<L>(high, fallbacks)));
}

// The rows of Blocks blocks from `first` on: row[b][q] is row q of block b
// (a row past `end` repeats the last row and is not stored).
template <class L, std::size_t Blocks>
[[gnu::always_inline]] inline void logistic_of_blocks(const float* const (*row)[2 * L::width], std::size_t columns,
                                                      const float* values, const float* bias, std::size_t first,
                                                      std::size_t end, float* out, std::uint64_t* fallbacks) {
  BlockSums<L> sums[Blocks];
#pragma GCC unroll 4
  for (std::size_t b = 0; b < Blocks; ++b) sums[b].low = sums[b].high = L::zero();
  std::size_t c = 0;
  // Sixteen columns at a time, each row's sixteen copied first into room
  // of their own: the rows of a matrix whose rows lie a power of two of
  // bytes apart fall into the same few sets of the first-level cache, and
  // so many of them read side by side four columns at a time evict each
  // other's lines before their next four; a copied line is read once.
  constexpr std::size_t block = 2 * L::width;
  alignas(64) float copy[Blocks * block * 16];
  const float* copied[Blocks][block];
  for (std::size_t b = 0; b < Blocks; ++b)
    for (std::size_t q = 0; q < block; ++q) copied[b][q] = copy + (b * block + q) * 16;
  for (; c + 16 <= columns; c += 16) {
    for (std::size_t b = 0; b < Blocks; ++b)
      for (std::size_t q = 0; q < block; ++q) L::copy_sixteen(row[b][q] + c, copy + (b * block + q) * 16);
    for (std::size_t cc = 0; cc < 16; cc += 4) {
      typename L::Wide value[4];
#pragma GCC unroll 4
      for (std::size_t n = 0; n < 4; ++n) value[n] = L::all(wide(values[c + cc + n]));
#pragma GCC unroll 4
      for (std::size_t b = 0; b < Blocks; ++b) steps_of_four_columns<L>(copied[b], cc, value, sums[b]);
    }
  }
  for (; c + 4 <= columns; c += 4) {
    typename L::Wide value[4];
#pragma GCC unroll 4
    for (std::size_t n = 0; n < 4; ++n) value[n] = L::all(wide(values[c + n]));
#pragma GCC unroll 4
    for (std::size_t b = 0; b < Blocks; ++b) steps_of_four_columns<L>(row[b], c, value, sums[b]);
  }
  for (; c < columns; ++c) {
    const typename L::Wide value = L::all(wide(values[c]));
#pragma GCC unroll 4
    for (std::size_t b = 0; b < Blocks; ++b) step<L>(sums[b], value, L::one_column(row[b], c));
  }
  for (std::size_t b = 0; b < Blocks; ++b) store_block<L>(sums[b], bias, first + 2 * L::width * b, end, out, fallbacks);
}

// Blocks of whole rows from `first` on, all below `end`.
template <class L, std::size_t Blocks>
void logistic_of_whole_blocks(const float* matrix, std::size_t columns, const float* values, const float* bias,
                              std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  constexpr std::size_t block = 2 * L::width;
  const float* row[Blocks][block];
#pragma GCC unroll 4
  for (std::size_t b = 0; b < Blocks; ++b)
    for (std::size_t q = 0; q < block; ++q) row[b][q] = matrix + (first + block * b + q) * columns;
  logistic_of_blocks<L, Blocks>(row, columns, values, bias, first, end, out, fallbacks);
}

// The last rows, fewer than four blocks, in one group so that all their
// working sums run side by side: the rows past the end repeat the last row
// and are not stored.
template <class L, std::size_t Blocks>
void logistic_of_last_rows(const float* matrix, std::size_t columns, const float* values, const float* bias,
                           std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  constexpr std::size_t block = 2 * L::width;
  const float* row[Blocks][block];
#pragma GCC unroll 4
  for (std::size_t b = 0; b < Blocks; ++b) {
    for (std::size_t q = 0; q < block; ++q) {
      std::size_t r = first + block * b + q;
      row[b][q] = matrix + (r < end ? r : end - 1) * columns;
    }
  }
  logistic_of_blocks<L, Blocks>(row, columns, values, bias, first, end, out, fallbacks);
}

// The rows from r0 on, below `end`, of a vector of four, as a lane mask.
[[gnu::always_inline]] inline __m128i lanes_below(std::size_t r0, std::size_t end) {
  return FourLanes::first(end - r0);
}

// Four results from out on, of which the first `rows` are stored.
[[gnu::always_inline]] inline void store_rows(float* out, std::size_t rows, __m128i valid, __m128 result) {
  if (rows >= 4)
    _mm_storeu_ps(out, result);
  else
    _mm_maskstore_ps(out, valid, result);
}

// At most sixteen rows, from `first` on, in groups of four: four columns of
// a group's rows turned into four column vectors at a time, the sums in two
// pairs of lanes a group (one where only up to two rows are left), so that
// hardly any work goes to lanes that are not stored. The same code for
// every set: so few sums are one chain each, whose time is its latency.
template <std::size_t Groups, std::size_t LastPairs>
void logistic_of_row_groups(const float* matrix, std::size_t columns, const float* values, const float* bias,
                            std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  constexpr int pairs = 2 * (Groups - 1) + LastPairs;
  const float* row[4 * Groups];
  for (std::size_t q = 0; q < 4 * Groups; ++q) row[q] = matrix + (first + q < end ? first + q : end - 1) * columns;
  __m128d sum[2 * Groups];
#pragma GCC unroll 8
  for (std::size_t n = 0; n < 2 * Groups; ++n) sum[n] = _mm_setzero_pd();
  // One step of every sum: plus values[c] times the column of the group.
  auto step = [&sum, values](std::size_t c, std::size_t group, __m128 column) {
    const __m128d value = _mm_set1_pd(wide(values[c]));
    sum[2 * group] = rounded(_mm_fmadd_pd(value, _mm_cvtps_pd(column), sum[2 * group]));
    if (2 * group + 1 < pairs)
      sum[2 * group + 1] =
          rounded(_mm_fmadd_pd(value, _mm_cvtps_pd(_mm_movehl_ps(column, column)), sum[2 * group + 1]));
  };
  std::size_t c = 0;
  for (; c + 4 <= columns; c += 4) {
#pragma GCC unroll 4
    for (std::size_t group = 0; group < Groups; ++group) {
      const float* const* r = row + 4 * group;
      __m128 c0 = _mm_loadu_ps(r[0] + c), c1 = _mm_loadu_ps(r[1] + c), c2 = _mm_loadu_ps(r[2] + c),
             c3 = _mm_loadu_ps(r[3] + c);
      _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
      step(c, group, c0);
      step(c + 1, group, c1);
      step(c + 2, group, c2);
      step(c + 3, group, c3);
    }
  }
  for (; c < columns; ++c) {
#pragma GCC unroll 4
    for (std::size_t group = 0; group < Groups; ++group) {
      const float* const* r = row + 4 * group;
      step(c, group, _mm_setr_ps(r[0][c], r[1][c], r[2][c], r[3][c]));
    }
  }
  // Lanes past the end have a net input of zero and are not stored.
#pragma GCC unroll 4
  for (std::size_t group = 0; group < Groups; ++group) {
    const std::size_t r0 = first + 4 * group;
    const __m128i valid = lanes_below(r0, end);
    const __m128 biases = _mm_maskload_ps(bias + r0, valid);
    const __m128d net_low = rounded(_mm_add_pd(sum[2 * group], _mm_cvtps_pd(biases)));
    const __m128d net_high = rounded(_mm_add_pd(sum[2 * group + 1], _mm_cvtps_pd(_mm_movehl_ps(biases, biases))));
    _mm_maskstore_ps(out + r0, valid, logistic_of<FourLanes>(_mm256_set_m128d(net_high, net_low), fallbacks));
  }
}

// The rows from `first` on in Groups groups of four, with one pair of
// lanes in the last group where it holds only one or two rows.
template <std::size_t Groups>
void logistic_of_last_groups(const float* matrix, std::size_t columns, const float* values, const float* bias,
                             std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  const std::size_t last_rows = (end - first) % 4;
  if (last_rows == 1 || last_rows == 2)
    logistic_of_row_groups<Groups, 1>(matrix, columns, values, bias, first, end, out, fallbacks);
  else
    logistic_of_row_groups<Groups, 2>(matrix, columns, values, bias, first, end, out, fallbacks);
}

template <class L>
void logistic_of_rows(const float* matrix, std::size_t columns, const float* values, const float* bias,
                      std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks) {
  constexpr std::size_t block = 2 * L::width;
  std::size_t r = begin;
  for (; r + 4 * block <= end; r += 4 * block)
    logistic_of_whole_blocks<L, 4>(matrix, columns, values, bias, r, end, out, fallbacks);
  // The last rows: up to sixteen in groups of four, in pairs of lanes;
  // more in blocks.
  const std::size_t rows = end - r;
  if (rows == 0) return;
  if (rows <= rows_in_pairs) {
    switch ((rows + 3) / 4) {
      case 1: logistic_of_last_groups<1>(matrix, columns, values, bias, r, end, out, fallbacks); break;
      case 2: logistic_of_last_groups<2>(matrix, columns, values, bias, r, end, out, fallbacks); break;
      case 3: logistic_of_last_groups<3>(matrix, columns, values, bias, r, end, out, fallbacks); break;
      default: logistic_of_last_groups<4>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    }
    return;
  }
  switch ((rows + block - 1) / block) {
    case 2: logistic_of_last_rows<L, 2>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    case 3: logistic_of_last_rows<L, 3>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    default: logistic_of_last_rows<L, 4>(matrix, columns, values, bias, r, end, out, fallbacks); break;
  }
}

// --- Working sums down columns --------------------------------------------
//
// The same sums for weights that lie one row per column (the weights from
// one neuron of the layer before, to every neuron of this layer): a vector
// of rows straight from memory, up to L::column_vectors vectors side by
// side, so that no value needs turning from rows into columns.

// Cache lines that the caller needs next, asked for a few at a time while
// the sums run, so that their way from memory overlaps the arithmetic.
struct LinesAhead {
  const char* next;
  const char* end;
  std::size_t per_step;

  [[gnu::always_inline]] inline void ask() {
    for (std::size_t n = 0; n < per_step && next < end; ++n, next += 64) _mm_prefetch(next, _MM_HINT_T1);
  }
};

// The net inputs of Vectors vectors of rows from `first` on: the working
// sums down the columns, then plus the bias, each rounded. Rows past the
// end of the last vector read as zero. `ahead`, where there is one, asks
// for its lines at every column.
template <class L, std::size_t Vectors>
[[gnu::always_inline]] inline void column_net_inputs(const float* matrix, std::size_t columns, std::size_t stride,
                                                     const float* values, const float* bias, std::size_t first,
                                                     std::size_t end, LinesAhead* ahead, typename L::Wide* net) {
  constexpr std::size_t W = L::width;
  typename L::Wide sum[Vectors];
#pragma GCC unroll 16
  for (std::size_t n = 0; n < Vectors; ++n) sum[n] = L::zero();
  const typename L::Lanes last = L::first(end - (first + W * (Vectors - 1)));
  const float* column = matrix + first;
  for (std::size_t c = 0; c < columns; ++c, column += stride) {
    if (ahead != nullptr) ahead->ask();
    const typename L::Wide value = L::all(wide(values[c]));
#pragma GCC unroll 16
    for (std::size_t n = 0; n + 1 < Vectors; ++n)
      sum[n] = L::rounded(L::fused_multiply_add(value, L::widened(column + W * n), sum[n]));
    sum[Vectors - 1] =
        L::rounded(L::fused_multiply_add(value, L::widen(L::load(column + W * (Vectors - 1), last)), sum[Vectors - 1]));
  }
#pragma GCC unroll 16
  for (std::size_t n = 0; n < Vectors; ++n) {
    const typename L::Lanes valid = n == Vectors - 1 ? last : L::every();
    net[n] = L::rounded(L::add(sum[n], L::widen(L::load(bias + first + W * n, valid))));
  }
}

template <class L, std::size_t Vectors>
void logistic_of_column_group(const float* matrix, std::size_t columns, std::size_t stride, const float* values,
                              const float* bias, std::size_t first, std::size_t end, float* out,
                              std::uint64_t* fallbacks, LinesAhead& ahead) {
  constexpr std::size_t W = L::width;
  typename L::Wide net[Vectors];
  column_net_inputs<L, Vectors>(matrix, columns, stride, values, bias, first, end, &ahead, net);
  // Rows past the end of the last vector are never stored.
  const typename L::Lanes last = L::first(end - (first + W * (Vectors - 1)));
#pragma GCC unroll 16
  for (std::size_t n = 0; n < Vectors; ++n)
    L::store(out + first + W * n, n == Vectors - 1 ? last : L::every(), logistic_of<L>(net[n], fallbacks));
}

template <class L>
void logistic_of_columns(const float* matrix, std::size_t columns, std::size_t stride, const float* values,
                         const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                         const float* next, std::size_t next_floats) {
  if constexpr (L::width > FourLanes::width) {
    // So few sums are chains whose time is their latency, which wider
    // vectors lengthen.
    if (end - begin <= small_layer_rows)
      return logistic_of_columns<FourLanes>(matrix, columns, stride, values, bias, begin, end, out, fallbacks, next,
                                            next_floats);
  }
  constexpr std::size_t W = L::width;
  constexpr std::size_t group = W * L::column_vectors;
  // The lines ahead spread evenly over the column steps of every group.
  const std::size_t steps = (end - begin + group - 1) / group * columns;
  const std::size_t lines = (next_floats * sizeof(float) + 63) / 64;
  const char* first_line =
      reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(next) & ~static_cast<std::uintptr_t>(63));
  LinesAhead ahead{first_line, first_line + 64 * lines, steps > 0 ? (lines + steps - 1) / steps : 0};
  std::size_t r = begin;
  for (; r + group <= end; r += group)
    logistic_of_column_group<L, L::column_vectors>(matrix, columns, stride, values, bias, r, end, out, fallbacks,
                                                   ahead);
  // The last group, of fewer vectors.
  if (r < end)
    with_vector_count<L::column_vectors>(((end - r + W - 1) / W), [&]<std::size_t Vectors>() {
      logistic_of_column_group<L, Vectors>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead);
    });
}

}  // namespace
}  // namespace network
