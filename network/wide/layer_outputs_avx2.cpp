// The layer kernels for CPUs with AVX2 and FMA. This translation unit is
// compiled with those instructions enabled, so everything in it but its
// entry points (network::avx2) has internal linkage and it calls no inline
// function of a shared header: the linker can never pick one of its
// functions for the portable path.
//
// The bits are those of the plain forward pass:
// - several neurons' working sums run side by side in the lanes, each keeping
//   its own order of terms and its rounding to single precision after every
//   term;
// - a product of two widened singles is exact in double precision, so there,
//   and only there, a fused multiply-add gives the value of the multiply then
//   add;
// - the logistic is decided by a vector exponential wherever its error bound
//   proves the single-precision result, and by the C library's exp otherwise.

#include <immintrin.h>

#include "network/layer_outputs.h"
#include "network/logistic.h"
#include "network/precision.h"
#include "network/wide/avx2_lanes.h"

namespace network {
namespace {

using avx2::rounded;

// --- The logistic --------------------------------------------------------
//
// exp(a) for a in [-700, 105] by a = n ln2 + r, |r| <= ln2/2 + tiny, and the
// degree-13 Taylor polynomial for exp(r). Its relative error stays below
// 6 times 2^-53: r is exact up to 2^-54.5 (n ln2_hi is exact and a - n ln2_hi
// too), the truncation is below 2^-57, the rounded coefficients add less than
// 2^-59, the four levels of fused steps at most 4.5 times 2^-53 (each rounds
// a partial sum no larger than 1.2 exp(r), r^2, r^4 and r^8 below 2^-56
// relative), and the scaling by 2^n is exact for normal results.
//
// The C library's exp is documented within 1 ulp (a relative 2^-52). With
// the add and the divide rounded in both computations (4 times 2^-53), the
// two quotients 1/(1+exp(-s)) differ by less than 12 times 2^-53, below
// 2^-49.4 relative. A lane whose quotient
// q has q(1-B) and q(1+B) rounding to the same single, with B = 2^-48, thus
// has the single result of the plain loop whichever way the true values lie.
constexpr double margin = 0x1p-48;
// The check holds where the single result is subnormal (net inputs below
// about -87.3) as where it is normal: q stays a normal double, and rounding
// to single precision is monotonic, so every value between q(1-B) and
// q(1+B) rounds to the one single that both ends round to.
//
// Outside the net inputs (-105, 700] two results are certain without an
// exponential; within them exp(-s) stays in the exponential's normal range.
// At s <= -105 the plain quotient is below 1/(1 + e^105 (1 - 2^-52)), less
// than 2^-151, or 0 where exp(-s) overflows: the single result is +0. At
// s > 700 exp(-s) is below 2^-1009 (or 0), so 1 + exp(-s) rounds to 1 and
// the result is 1. Values that are not numbers fail both comparisons, and
// only they are left to the C library's exp besides the lanes the check
// leaves open.
constexpr double highest_zero_net_input = -105.0;
constexpr double highest_net_input = 700.0;

// ln2 = ln2_hi + ln2_lo; ln2_hi has 36 significant bits, so n ln2_hi and
// a - n ln2_hi are exact for every n this range gives.
constexpr double ln2_hi = 0x1.62e42fefa0000p-1;
constexpr double ln2_lo = 0x1.cf79abc9e3b3ap-40;
constexpr double log2_e = 0x1.71547652b82fep0;

[[gnu::always_inline]] inline __m256d exp_of(__m256d a) {
  __m256d n = _mm256_round_pd(_mm256_mul_pd(a, _mm256_set1_pd(log2_e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  __m256d r = _mm256_fnmadd_pd(n, _mm256_set1_pd(ln2_hi), a);
  r = _mm256_fnmadd_pd(n, _mm256_set1_pd(ln2_lo), r);
  // The sum of r^k/k! for k = 0 to 13 by Estrin's scheme: pairs, then
  // pairs of pairs, so that the latency is four fused steps, not thirteen.
  __m256d r2 = _mm256_mul_pd(r, r);
  __m256d r4 = _mm256_mul_pd(r2, r2);
  __m256d r8 = _mm256_mul_pd(r4, r4);
  __m256d q0 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0), _mm256_set1_pd(1.0));
  __m256d q1 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 6.0), _mm256_set1_pd(0.5));
  __m256d q2 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 120.0), _mm256_set1_pd(1.0 / 24.0));
  __m256d q3 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 5040.0), _mm256_set1_pd(1.0 / 720.0));
  __m256d q4 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 362880.0), _mm256_set1_pd(1.0 / 40320.0));
  __m256d q5 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 39916800.0), _mm256_set1_pd(1.0 / 3628800.0));
  __m256d q6 = _mm256_fmadd_pd(r, _mm256_set1_pd(1.0 / 6227020800.0), _mm256_set1_pd(1.0 / 479001600.0));
  __m256d s0 = _mm256_fmadd_pd(q1, r2, q0);
  __m256d s1 = _mm256_fmadd_pd(q3, r2, q2);
  __m256d s2 = _mm256_fmadd_pd(q5, r2, q4);
  __m256d t0 = _mm256_fmadd_pd(s1, r4, s0);
  __m256d t1 = _mm256_fmadd_pd(q6, r4, s2);
  __m256d p = _mm256_fmadd_pd(t1, r8, t0);
  // 2^n from its exponent bits.
  __m256i bits = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n));
  bits = _mm256_slli_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(1023)), 52);
  return _mm256_mul_pd(p, _mm256_castsi256_pd(bits));
}

// The lanes of four net inputs (each a widened single) that the vector
// result does not decide, by the plain logistic with the C library's exp.
[[gnu::noinline]] __m128 logistic_fallback(__m256d s, __m128 result, int decided, std::uint64_t* fallbacks) {
  alignas(16) float lanes[4];
  alignas(32) double inputs[4];
  _mm_store_ps(lanes, result);
  _mm256_store_pd(inputs, s);
  for (int lane = 0; lane < 4; ++lane) {
    if (decided & (1 << lane)) continue;
    lanes[lane] = stored(logistic(inputs[lane]));
    const bool not_a_number = inputs[lane] != inputs[lane];
    ++fallbacks[not_a_number ? 1 : 0];
  }
  return _mm_load_ps(lanes);
}

// The logistic of four net inputs (each a widened single).
[[gnu::always_inline]] inline __m128 logistic_of(__m256d s, std::uint64_t* fallbacks) {
  __m256d y = exp_of(_mm256_sub_pd(_mm256_setzero_pd(), s));
  __m256d q = _mm256_div_pd(_mm256_set1_pd(1.0), _mm256_add_pd(_mm256_set1_pd(1.0), y));
  const __m256d zeros = _mm256_cmp_pd(s, _mm256_set1_pd(highest_zero_net_input), _CMP_LE_OQ);
  const __m256d ones = _mm256_cmp_pd(s, _mm256_set1_pd(highest_net_input), _CMP_GT_OQ);
  q = _mm256_blendv_pd(_mm256_blendv_pd(q, _mm256_setzero_pd(), zeros), _mm256_set1_pd(1.0), ones);
  __m128 result = _mm256_cvtpd_ps(q);
  __m128 low = _mm256_cvtpd_ps(_mm256_mul_pd(q, _mm256_set1_pd(1.0 - margin)));
  __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(q, _mm256_set1_pd(1.0 + margin)));
  // A lane whose net input is not a number has neither end equal.
  int decided = _mm_movemask_ps(_mm_cmpeq_ps(low, high));
  if (decided == 0xF) return result;
  return logistic_fallback(s, result, decided, fallbacks);
}

// --- Working sums across rows ---------------------------------------------
//
// For each row r of a matrix whose rows hold `columns` values: the working
// sum over the columns in order of values[c] times the row's value, then
// plus bias[r], and the logistic of that net input. Rows go in blocks of
// eight lanes (two vectors of four doubles), up to four blocks side by side;
// four columns of eight rows are turned into four column vectors in
// registers.

// Eight working sums as two vectors of four lanes.
struct Quads {
  __m256d low, high;
};

// One step of eight working sums: plus value times the column, rounded.
[[gnu::always_inline]] inline void step(Quads& sums, __m256d value, __m256 column) {
  sums.low = rounded(_mm256_fmadd_pd(value, _mm256_cvtps_pd(_mm256_castps256_ps128(column)), sums.low));
  sums.high = rounded(_mm256_fmadd_pd(value, _mm256_cvtps_pd(_mm256_extractf128_ps(column, 1)), sums.high));
}

// Four columns from c on of eight rows at row[0..7] as four column vectors.
[[gnu::always_inline]] inline void steps_of_four_columns(const float* const row[8], std::size_t c,
                                                         const __m256d value[4], Quads& sums) {
  __m256 a0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[0] + c)), _mm_loadu_ps(row[4] + c), 1);
  __m256 a1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[1] + c)), _mm_loadu_ps(row[5] + c), 1);
  __m256 a2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[2] + c)), _mm_loadu_ps(row[6] + c), 1);
  __m256 a3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[3] + c)), _mm_loadu_ps(row[7] + c), 1);
  __m256 t0 = _mm256_unpacklo_ps(a0, a1);
  __m256 t1 = _mm256_unpackhi_ps(a0, a1);
  __m256 t2 = _mm256_unpacklo_ps(a2, a3);
  __m256 t3 = _mm256_unpackhi_ps(a2, a3);
  step(sums, value[0], _mm256_shuffle_ps(t0, t2, 0x44));
  step(sums, value[1], _mm256_shuffle_ps(t0, t2, 0xEE));
  step(sums, value[2], _mm256_shuffle_ps(t1, t3, 0x44));
  step(sums, value[3], _mm256_shuffle_ps(t1, t3, 0xEE));
}

// The net inputs' logistic for the eight rows of a block from r0 on, the
// rows below `end` stored.
[[gnu::always_inline]] inline void store_block(Quads sums, const float* bias, std::size_t r0, std::size_t end,
                                               float* out, std::uint64_t* fallbacks) {
  __m256d low = sums.low, high = sums.high;
  // The lanes of the rows below `end`; the others are neither read nor written.
  const std::size_t rows = end - r0 < 8 ? end - r0 : 8;
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i valid = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rows)), lanes);
  __m256 biases = _mm256_maskload_ps(bias + r0, valid);
  low = rounded(_mm256_add_pd(low, _mm256_cvtps_pd(_mm256_castps256_ps128(biases))));
  high = rounded(_mm256_add_pd(high, _mm256_cvtps_pd(_mm256_extractf128_ps(biases, 1))));
  __m256 result =
      _mm256_insertf128_ps(_mm256_castps128_ps256(logistic_of(low, fallbacks)), logistic_of(high, fallbacks), 1);
  if (rows == 8)
    _mm256_storeu_ps(out + r0, result);
  else
    _mm256_maskstore_ps(out + r0, valid, result);
}

// Blocks of eight whole rows from `first` on, all below `end`.
template <int Blocks>
void logistic_of_whole_blocks(const float* matrix, std::size_t columns, const float* values, const float* bias,
                              std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  Quads sums[Blocks];
#pragma GCC unroll 4
  for (int b = 0; b < Blocks; ++b) sums[b].low = sums[b].high = _mm256_setzero_pd();
  const float* base = matrix + first * columns;
  std::size_t c = 0;
  for (; c + 4 <= columns; c += 4) {
    __m256d value[4];
#pragma GCC unroll 4
    for (std::size_t n = 0; n < 4; ++n) value[n] = _mm256_set1_pd(wide(values[c + n]));
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      const float* block = base + 8 * static_cast<std::size_t>(b) * columns;
      const float* const row[8] = {block,
                                   block + columns,
                                   block + 2 * columns,
                                   block + 3 * columns,
                                   block + 4 * columns,
                                   block + 5 * columns,
                                   block + 6 * columns,
                                   block + 7 * columns};
      steps_of_four_columns(row, c, value, sums[b]);
    }
  }
  for (; c < columns; ++c) {
    __m256d value = _mm256_set1_pd(wide(values[c]));
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      const float* block = base + 8 * static_cast<std::size_t>(b) * columns + c;
      step(sums[b], value,
           _mm256_setr_ps(block[0], block[columns], block[2 * columns], block[3 * columns], block[4 * columns],
                          block[5 * columns], block[6 * columns], block[7 * columns]));
    }
  }
  for (int b = 0; b < Blocks; ++b)
    store_block(sums[b], bias, first + 8 * static_cast<std::size_t>(b), end, out, fallbacks);
}

// The last rows, fewer than 32, in one group so that all their working sums
// run side by side: the rows past the end repeat the last row and are not
// stored.
template <int Blocks>
void logistic_of_last_rows(const float* matrix, std::size_t columns, const float* values, const float* bias,
                           std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  const float* row[Blocks][8];
  Quads sums[Blocks] = {};
#pragma GCC unroll 4
  for (int b = 0; b < Blocks; ++b) {
    for (std::size_t q = 0; q < 8; ++q) {
      std::size_t r = first + 8 * static_cast<std::size_t>(b) + q;
      row[b][q] = matrix + (r < end ? r : end - 1) * columns;
    }
  }
  std::size_t c = 0;
  for (; c + 4 <= columns; c += 4) {
    __m256d value[4];
#pragma GCC unroll 4
    for (std::size_t n = 0; n < 4; ++n) value[n] = _mm256_set1_pd(wide(values[c + n]));
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) steps_of_four_columns(row[b], c, value, sums[b]);
  }
  for (; c < columns; ++c) {
    __m256d value = _mm256_set1_pd(wide(values[c]));
#pragma GCC unroll 4
    for (int b = 0; b < Blocks; ++b) {
      const float* const* r = row[b];
      step(sums[b], value, _mm256_setr_ps(r[0][c], r[1][c], r[2][c], r[3][c], r[4][c], r[5][c], r[6][c], r[7][c]));
    }
  }
  for (int b = 0; b < Blocks; ++b)
    store_block(sums[b], bias, first + 8 * static_cast<std::size_t>(b), end, out, fallbacks);
}

// The rows from r0 on, below `end`, of a vector of four, as a lane mask.
[[gnu::always_inline]] inline __m128i lanes_below(std::size_t r0, std::size_t end) {
  const std::size_t rows = end - r0 < 4 ? end - r0 : 4;
  return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(rows)), _mm_setr_epi32(0, 1, 2, 3));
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
// hardly any work goes to lanes that are not stored.
template <int Groups, int LastPairs>
void logistic_of_row_groups(const float* matrix, std::size_t columns, const float* values, const float* bias,
                            std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  constexpr int pairs = 2 * (Groups - 1) + LastPairs;
  const float* row[4 * Groups];
  for (std::size_t q = 0; q < 4 * Groups; ++q) row[q] = matrix + (first + q < end ? first + q : end - 1) * columns;
  __m128d sum[2 * Groups];
#pragma GCC unroll 8
  for (int n = 0; n < 2 * Groups; ++n) sum[n] = _mm_setzero_pd();
  // One step of every sum: plus values[c] times the column of the group.
  auto step = [&sum, values](std::size_t c, int group, __m128 column) {
    const __m128d value = _mm_set1_pd(wide(values[c]));
    sum[2 * group] = rounded(_mm_fmadd_pd(value, _mm_cvtps_pd(column), sum[2 * group]));
    if (2 * group + 1 < pairs)
      sum[2 * group + 1] =
          rounded(_mm_fmadd_pd(value, _mm_cvtps_pd(_mm_movehl_ps(column, column)), sum[2 * group + 1]));
  };
  std::size_t c = 0;
  for (; c + 4 <= columns; c += 4) {
#pragma GCC unroll 4
    for (int group = 0; group < Groups; ++group) {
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
    for (int group = 0; group < Groups; ++group) {
      const float* const* r = row + 4 * group;
      step(c, group, _mm_setr_ps(r[0][c], r[1][c], r[2][c], r[3][c]));
    }
  }
  // Lanes past the end have a net input of zero and are not stored.
#pragma GCC unroll 4
  for (int group = 0; group < Groups; ++group) {
    const std::size_t r0 = first + 4 * static_cast<std::size_t>(group);
    const __m128i valid = lanes_below(r0, end);
    const __m128 biases = _mm_maskload_ps(bias + r0, valid);
    const __m128d net_low = rounded(_mm_add_pd(sum[2 * group], _mm_cvtps_pd(biases)));
    const __m128d net_high = rounded(_mm_add_pd(sum[2 * group + 1], _mm_cvtps_pd(_mm_movehl_ps(biases, biases))));
    _mm_maskstore_ps(out + r0, valid, logistic_of(_mm256_set_m128d(net_high, net_low), fallbacks));
  }
}

// The rows from `first` on in Groups groups of four, with one pair of
// lanes in the last group where it holds only one or two rows.
template <int Groups>
void logistic_of_last_groups(const float* matrix, std::size_t columns, const float* values, const float* bias,
                             std::size_t first, std::size_t end, float* out, std::uint64_t* fallbacks) {
  const std::size_t last_rows = (end - first) % 4;
  if (last_rows == 1 || last_rows == 2)
    logistic_of_row_groups<Groups, 1>(matrix, columns, values, bias, first, end, out, fallbacks);
  else
    logistic_of_row_groups<Groups, 2>(matrix, columns, values, bias, first, end, out, fallbacks);
}

void logistic_of_rows(const float* matrix, std::size_t columns, const float* values, const float* bias,
                      std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks) {
  std::size_t r = begin;
  for (; r + 32 <= end; r += 32) logistic_of_whole_blocks<4>(matrix, columns, values, bias, r, end, out, fallbacks);
  // The last rows: up to sixteen in groups of four, in pairs of lanes;
  // more in blocks of eight, four lanes a vector.
  const std::size_t rows = end - r;
  switch ((rows + 3) / 4) {
    case 0: break;
    case 1: logistic_of_last_groups<1>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    case 2: logistic_of_last_groups<2>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    case 3: logistic_of_last_groups<3>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    case 4: logistic_of_last_groups<4>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    case 5:
    case 6: logistic_of_last_rows<3>(matrix, columns, values, bias, r, end, out, fallbacks); break;
    default: logistic_of_last_rows<4>(matrix, columns, values, bias, r, end, out, fallbacks); break;
  }
}

// --- Working sums down columns --------------------------------------------
//
// The same sums for weights that lie one row per column (the weights from
// one neuron of the layer before, to every neuron of this layer): four rows
// per vector straight from memory, up to eight vectors side by side, so that
// no value needs turning from rows into columns.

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

// The net inputs of Vectors vectors of four rows from `first` on: the
// working sums down the columns, then plus the bias, each rounded. Rows
// past the end of the last vector read as zero. `ahead`, where there is
// one, asks for its lines at every column.
template <int Vectors>
[[gnu::always_inline]] inline void column_net_inputs(const float* matrix, std::size_t columns, std::size_t stride,
                                                     const float* values, const float* bias, std::size_t first,
                                                     std::size_t end, LinesAhead* ahead, __m256d* net) {
  __m256d sum[Vectors];
#pragma GCC unroll 8
  for (int n = 0; n < Vectors; ++n) sum[n] = _mm256_setzero_pd();
  const __m128i last = lanes_below(first + 4 * (Vectors - 1), end);
  const float* column = matrix + first;
  for (std::size_t c = 0; c < columns; ++c, column += stride) {
    if (ahead != nullptr) ahead->ask();
    const __m256d value = _mm256_set1_pd(wide(values[c]));
#pragma GCC unroll 8
    for (int n = 0; n < Vectors - 1; ++n)
      sum[n] = rounded(_mm256_fmadd_pd(value, _mm256_cvtps_pd(_mm_loadu_ps(column + 4 * n)), sum[n]));
    sum[Vectors - 1] = rounded(
        _mm256_fmadd_pd(value, _mm256_cvtps_pd(_mm_maskload_ps(column + 4 * (Vectors - 1), last)), sum[Vectors - 1]));
  }
#pragma GCC unroll 8
  for (int n = 0; n < Vectors; ++n) {
    const __m128i valid = n == Vectors - 1 ? last : _mm_set1_epi32(-1);
    net[n] = rounded(_mm256_add_pd(sum[n], _mm256_cvtps_pd(_mm_maskload_ps(bias + first + 4 * n, valid))));
  }
}

template <int Vectors>
void logistic_of_column_group(const float* matrix, std::size_t columns, std::size_t stride, const float* values,
                              const float* bias, std::size_t first, std::size_t end, float* out,
                              std::uint64_t* fallbacks, LinesAhead& ahead) {
  __m256d net[Vectors];
  column_net_inputs<Vectors>(matrix, columns, stride, values, bias, first, end, &ahead, net);
  // Rows past the end of the last vector are never stored.
  const __m128i last = lanes_below(first + 4 * (Vectors - 1), end);
#pragma GCC unroll 8
  for (int n = 0; n < Vectors; ++n) {
    const std::size_t r0 = first + 4 * static_cast<std::size_t>(n);
    _mm_maskstore_ps(out + r0, n == Vectors - 1 ? last : _mm_set1_epi32(-1), logistic_of(net[n], fallbacks));
  }
}

void logistic_of_columns(const float* matrix, std::size_t columns, std::size_t stride, const float* values,
                         const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                         const float* next, std::size_t next_floats) {
  // The lines ahead spread evenly over the column steps of every group.
  const std::size_t steps = (end - begin + 31) / 32 * columns;
  const std::size_t lines = (next_floats * sizeof(float) + 63) / 64;
  const char* first_line =
      reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(next) & ~static_cast<std::uintptr_t>(63));
  LinesAhead ahead{first_line, first_line + 64 * lines, steps > 0 ? (lines + steps - 1) / steps : 0};
  std::size_t r = begin;
  for (; r + 32 <= end; r += 32)
    logistic_of_column_group<8>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead);
  switch ((end - r + 3) / 4) {
    case 8: logistic_of_column_group<8>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 7: logistic_of_column_group<7>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 6: logistic_of_column_group<6>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 5: logistic_of_column_group<5>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 4: logistic_of_column_group<4>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 3: logistic_of_column_group<3>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 2: logistic_of_column_group<2>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    case 1: logistic_of_column_group<1>(matrix, columns, stride, values, bias, r, end, out, fallbacks, ahead); break;
    default: break;
  }
}

// --- Both layers of a small network -------------------------------------
//
// Where the output layer has few neurons, its sums are one short chain each
// and the logistic of the hidden layer is what they wait for. Here the
// output sums take each group of four hidden outputs as soon as its
// logistic is formed, so that the next group's logistic runs beside them.
// Every sum keeps its order of terms and its roundings: the bits are those
// of the two layer kernels one after the other.

// The net inputs of up to 32 neurons whose weights lie one row per column,
// into net[0, Vectors); lanes past `rows` hold the net input zero.
template <int Vectors>
void net_inputs_of_columns(const float* matrix, std::size_t columns, std::size_t stride, const float* values,
                           const float* bias, std::size_t rows, __m256d* net) {
  column_net_inputs<Vectors>(matrix, columns, stride, values, bias, 0, rows, nullptr, net);
}

// The logistic of the `hidden` net inputs, stored in hidden_out, and from
// those outputs the outputs of at most four neurons whose weights lie one
// row per neuron, as logistic_of_row_groups<1, Pairs> forms them.
template <int Pairs>
void outputs_from_net_inputs(const __m256d* net, std::size_t hidden, float* hidden_out, const float* matrix,
                             const float* bias, std::size_t outputs, float* out, std::uint64_t* fallbacks) {
  const float* row[4];
  for (std::size_t q = 0; q < 4; ++q) row[q] = matrix + (q < outputs ? q : outputs - 1) * hidden;
  __m128d low = _mm_setzero_pd(), high = _mm_setzero_pd();
  // One step of the sums: plus the hidden output `value` times the column.
  auto step = [&low, &high](__m128d value, __m128 column) {
    low = rounded(_mm_fmadd_pd(value, _mm_cvtps_pd(column), low));
    if (Pairs == 2) high = rounded(_mm_fmadd_pd(value, _mm_cvtps_pd(_mm_movehl_ps(column, column)), high));
  };
  for (std::size_t c = 0; c < hidden; c += 4) {
    const std::size_t here = hidden - c < 4 ? hidden - c : 4;
    const __m128 h = logistic_of(net[c / 4], fallbacks);
    store_rows(hidden_out + c, here, lanes_below(c, hidden), h);
    const __m128d h01 = _mm_cvtps_pd(h), h23 = _mm_cvtps_pd(_mm_movehl_ps(h, h));
    const __m128d value[4] = {_mm_movedup_pd(h01), _mm_unpackhi_pd(h01, h01), _mm_movedup_pd(h23),
                              _mm_unpackhi_pd(h23, h23)};
    if (here == 4) {
      __m128 c0 = _mm_loadu_ps(row[0] + c), c1 = _mm_loadu_ps(row[1] + c), c2 = _mm_loadu_ps(row[2] + c),
             c3 = _mm_loadu_ps(row[3] + c);
      _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
      step(value[0], c0);
      step(value[1], c1);
      step(value[2], c2);
      step(value[3], c3);
    } else {
      for (std::size_t k = 0; k < here; ++k)
        step(value[k], _mm_setr_ps(row[0][c + k], row[1][c + k], row[2][c + k], row[3][c + k]));
    }
  }
  const __m128i valid = lanes_below(0, outputs);
  const __m128 biases = _mm_maskload_ps(bias, valid);
  const __m128d net_low = rounded(_mm_add_pd(low, _mm_cvtps_pd(biases)));
  const __m128d net_high = rounded(_mm_add_pd(high, _mm_cvtps_pd(_mm_movehl_ps(biases, biases))));
  store_rows(out, outputs, valid, logistic_of(_mm256_set_m128d(net_high, net_low), fallbacks));
}

void both_layers_of_small_network(const float* hidden_weights, std::size_t columns, const float* values,
                                  const float* hidden_bias, std::size_t hidden, float* hidden_out,
                                  const float* output_weights, const float* output_bias, std::size_t outputs,
                                  float* out, std::uint64_t* fallbacks) {
  __m256d net[small_network_hidden / 4];
  switch ((hidden + 3) / 4) {
    case 1: net_inputs_of_columns<1>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    case 2: net_inputs_of_columns<2>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    case 3: net_inputs_of_columns<3>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    case 4: net_inputs_of_columns<4>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    case 5: net_inputs_of_columns<5>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    case 6: net_inputs_of_columns<6>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    case 7: net_inputs_of_columns<7>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
    default: net_inputs_of_columns<8>(hidden_weights, columns, hidden, values, hidden_bias, hidden, net); break;
  }
  if (outputs <= 2)
    outputs_from_net_inputs<1>(net, hidden, hidden_out, output_weights, output_bias, outputs, out, fallbacks);
  else
    outputs_from_net_inputs<2>(net, hidden, hidden_out, output_weights, output_bias, outputs, out, fallbacks);
}

}  // namespace

namespace avx2 {

void column_layer_outputs(const float* weights, std::size_t columns, std::size_t stride, const float* values,
                          const float* bias, std::size_t begin, std::size_t end, float* out, std::uint64_t* fallbacks,
                          const float* next, std::size_t next_floats) {
  logistic_of_columns(weights, columns, stride, values, bias, begin, end, out, fallbacks, next, next_floats);
}

void small_network_outputs(const float* hidden_weights, std::size_t columns, const float* values,
                           const float* hidden_bias, std::size_t hidden, float* hidden_out, const float* output_weights,
                           const float* output_bias, std::size_t outputs, float* out, std::uint64_t* fallbacks) {
  both_layers_of_small_network(hidden_weights, columns, values, hidden_bias, hidden, hidden_out, output_weights,
                               output_bias, outputs, out, fallbacks);
}

void layer_outputs(const float* weights, std::size_t columns, const float* values, const float* bias, std::size_t begin,
                   std::size_t end, float* out, std::uint64_t* fallbacks) {
  logistic_of_rows(weights, columns, values, bias, begin, end, out, fallbacks);
}

}  // namespace avx2
}  // namespace network
