#pragma once

// Four lanes of doubles (AVX2 with FMA): the operations that the wide
// kernels (network/wide/, train/fast_sweep/) are written in, so that every
// instruction set's kernels are the same code on vectors of its own width.
// Each lane is one neuron's value: a vector holds neurons side by side,
// never the terms of one sum. Included only by the units compiled for a
// wider instruction set; internal linkage, so that no other unit can be
// handed one of these copies.

#include <immintrin.h>

#include <cstddef>

namespace network {
namespace {

struct FourLanes {
  static constexpr std::size_t width = 4;
  // The sums that one thread's column kernel carries side by side: as many
  // vectors as leave registers for a value and the conversions.
  static constexpr std::size_t column_vectors = 8;
  using Wide = __m256d;   // a lane's double
  using Narrow = __m128;  // a lane's single
  using Block = __m256;   // the singles of two vectors' lanes
  using Lanes = __m128i;  // the lanes that a load or store takes
  using Test = __m256d;   // a comparison, lane by lane
  static constexpr int every_lane = 0xF;

  [[gnu::always_inline]] static Wide zero() { return _mm256_setzero_pd(); }
  [[gnu::always_inline]] static Wide all(double value) { return _mm256_set1_pd(value); }
  [[gnu::always_inline]] static Wide add(Wide a, Wide b) { return _mm256_add_pd(a, b); }
  [[gnu::always_inline]] static Wide sub(Wide a, Wide b) { return _mm256_sub_pd(a, b); }
  [[gnu::always_inline]] static Wide mul(Wide a, Wide b) { return _mm256_mul_pd(a, b); }
  [[gnu::always_inline]] static Wide div(Wide a, Wide b) { return _mm256_div_pd(a, b); }
  // a * b + c and c - a * b, rounded once: the kernels' formulas use them
  // only where a * b is exact.
  [[gnu::always_inline]] static Wide fused_multiply_add(Wide a, Wide b, Wide c) { return _mm256_fmadd_pd(a, b, c); }
  [[gnu::always_inline]] static Wide fused_multiply_subtract(Wide a, Wide b, Wide c) {
    return _mm256_fnmadd_pd(a, b, c);
  }
  // -(a * b) - c, rounded once.
  [[gnu::always_inline]] static Wide fused_negated_multiply_subtract(Wide a, Wide b, Wide c) {
    return _mm256_fnmsub_pd(a, b, c);
  }

  // Singles widened exactly; doubles rounded to single precision, and
  // widened again.
  [[gnu::always_inline]] static Wide widen(Narrow values) { return _mm256_cvtps_pd(values); }
  [[gnu::always_inline]] static Narrow narrow(Wide values) { return _mm256_cvtpd_ps(values); }
  [[gnu::always_inline]] static Wide rounded(Wide values) { return widen(narrow(values)); }

  [[gnu::always_inline]] static Narrow load(const float* values) { return _mm_loadu_ps(values); }
  [[gnu::always_inline]] static void store(float* values, Narrow v) { _mm_storeu_ps(values, v); }
  [[gnu::always_inline]] static Wide widened(const float* values) { return widen(load(values)); }
  [[gnu::always_inline]] static Wide load_wide(const double* values) { return _mm256_loadu_pd(values); }
  [[gnu::always_inline]] static void store_wide(double* values, Wide v) { _mm256_storeu_pd(values, v); }
  // The sum of singles, rounded once to single precision.
  [[gnu::always_inline]] static Narrow add_singles(Narrow a, Narrow b) { return _mm_add_ps(a, b); }

  // The first n lanes (every lane where n is 4 or more); a load of some
  // lanes reads the others as zero and touches no memory of theirs.
  [[gnu::always_inline]] static Lanes first(std::size_t n) {
    return _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(n < width ? n : width)), _mm_setr_epi32(0, 1, 2, 3));
  }
  [[gnu::always_inline]] static Lanes every() { return _mm_set1_epi32(-1); }
  [[gnu::always_inline]] static Narrow load(const float* values, Lanes lanes) { return _mm_maskload_ps(values, lanes); }
  [[gnu::always_inline]] static void store(float* values, Lanes lanes, Narrow v) { _mm_maskstore_ps(values, lanes, v); }

  // The logistic's exponential: the nearest integers, and 2^n for integers
  // n of a double's normal exponents, from its exponent bits.
  [[gnu::always_inline]] static Wide nearest_integer(Wide a) {
    return _mm256_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  [[gnu::always_inline]] static Wide two_to(Wide n) {
    __m256i bits = _mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n));
    bits = _mm256_slli_epi64(_mm256_add_epi64(bits, _mm256_set1_epi64x(1023)), 52);
    return _mm256_castsi256_pd(bits);
  }
  // Ordered comparisons: false where either is not a number.
  [[gnu::always_inline]] static Test at_most(Wide a, Wide b) { return _mm256_cmp_pd(a, b, _CMP_LE_OQ); }
  [[gnu::always_inline]] static Test above(Wide a, Wide b) { return _mm256_cmp_pd(a, b, _CMP_GT_OQ); }
  [[gnu::always_inline]] static Wide select(Test test, Wide if_true, Wide otherwise) {
    return _mm256_blendv_pd(otherwise, if_true, test);
  }
  // The lanes whose singles are equal (neither a NaN), one bit each.
  [[gnu::always_inline]] static int equal(Narrow a, Narrow b) { return _mm_movemask_ps(_mm_cmpeq_ps(a, b)); }
  // Lanes 2m and 2m + 1 as a pair.
  template <std::size_t M>
  [[gnu::always_inline]] static __m128d pair(Wide v) {
    static_assert(M < width / 2);
    if constexpr (M == 0)
      return _mm256_castpd256_pd128(v);
    else
      return _mm256_extractf128_pd(v, 1);
  }

  // Sixteen singles from `from` on copied to `to`.
  [[gnu::always_inline]] static void copy_sixteen(const float* from, float* to) {
    _mm256_store_ps(to, _mm256_loadu_ps(from));
    _mm256_store_ps(to + 8, _mm256_loadu_ps(from + 8));
  }
  // A block: the singles of 2 * width rows, for the two vectors of sums
  // that a block of rows carries.
  [[gnu::always_inline]] static Wide widen_low(Block b) { return _mm256_cvtps_pd(_mm256_castps256_ps128(b)); }
  [[gnu::always_inline]] static Wide widen_high(Block b) { return _mm256_cvtps_pd(_mm256_extractf128_ps(b, 1)); }
  [[gnu::always_inline]] static Block join(Narrow low, Narrow high) {
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
  }
  // The first `rows` singles of a block from `values` on (the others read
  // as zero), and stored.
  [[gnu::always_inline]] static __m256i first_of_block(std::size_t rows) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(rows)), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  }
  [[gnu::always_inline]] static Block load_block(const float* values, std::size_t rows) {
    return _mm256_maskload_ps(values, first_of_block(rows));
  }
  [[gnu::always_inline]] static void store_block(float* values, std::size_t rows, Block b) {
    if (rows >= 2 * width)
      _mm256_storeu_ps(values, b);
    else
      _mm256_maskstore_ps(values, first_of_block(rows), b);
  }
  // Four columns from c on of the rows row[0..7] as four blocks, a block
  // per column, in registers; and one column.
  [[gnu::always_inline]] static void four_columns(const float* const row[8], std::size_t c, Block column[4]) {
    __m256 a0 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[0] + c)), _mm_loadu_ps(row[4] + c), 1);
    __m256 a1 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[1] + c)), _mm_loadu_ps(row[5] + c), 1);
    __m256 a2 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[2] + c)), _mm_loadu_ps(row[6] + c), 1);
    __m256 a3 = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(row[3] + c)), _mm_loadu_ps(row[7] + c), 1);
    __m256 t0 = _mm256_unpacklo_ps(a0, a1);
    __m256 t1 = _mm256_unpackhi_ps(a0, a1);
    __m256 t2 = _mm256_unpacklo_ps(a2, a3);
    __m256 t3 = _mm256_unpackhi_ps(a2, a3);
    column[0] = _mm256_shuffle_ps(t0, t2, 0x44);
    column[1] = _mm256_shuffle_ps(t0, t2, 0xEE);
    column[2] = _mm256_shuffle_ps(t1, t3, 0x44);
    column[3] = _mm256_shuffle_ps(t1, t3, 0xEE);
  }
  [[gnu::always_inline]] static Block one_column(const float* const row[8], std::size_t c) {
    return _mm256_setr_ps(row[0][c], row[1][c], row[2][c], row[3][c], row[4][c], row[5][c], row[6][c], row[7][c]);
  }
};

// Pairs of lanes, for a chain whose time is its latency: the conversions
// within 128 bits take two thirds of the time of the wider ones, which
// cross between halves. The operations of the logistic (network/wide/
// logistic_lanes.h) on two lanes; a pair's singles are the low half of a
// vector of four.
struct TwoLanes {
  static constexpr std::size_t width = 2;
  using Wide = __m128d;
  using Narrow = __m128;
  using Test = __m128d;
  static constexpr int every_lane = 0x3;

  [[gnu::always_inline]] static Wide zero() { return _mm_setzero_pd(); }
  [[gnu::always_inline]] static Wide all(double value) { return _mm_set1_pd(value); }
  [[gnu::always_inline]] static Wide add(Wide a, Wide b) { return _mm_add_pd(a, b); }
  [[gnu::always_inline]] static Wide sub(Wide a, Wide b) { return _mm_sub_pd(a, b); }
  [[gnu::always_inline]] static Wide mul(Wide a, Wide b) { return _mm_mul_pd(a, b); }
  [[gnu::always_inline]] static Wide div(Wide a, Wide b) { return _mm_div_pd(a, b); }
  [[gnu::always_inline]] static Wide fused_multiply_add(Wide a, Wide b, Wide c) { return _mm_fmadd_pd(a, b, c); }
  [[gnu::always_inline]] static Wide fused_multiply_subtract(Wide a, Wide b, Wide c) { return _mm_fnmadd_pd(a, b, c); }
  [[gnu::always_inline]] static Wide fused_negated_multiply_subtract(Wide a, Wide b, Wide c) {
    return _mm_fnmsub_pd(a, b, c);
  }
  [[gnu::always_inline]] static Wide widen(Narrow values) { return _mm_cvtps_pd(values); }
  [[gnu::always_inline]] static Narrow narrow(Wide values) { return _mm_cvtpd_ps(values); }
  [[gnu::always_inline]] static Wide rounded(Wide values) { return widen(narrow(values)); }
  [[gnu::always_inline]] static Narrow load(const float* values) {
    return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(values)));
  }
  [[gnu::always_inline]] static void store(float* values, Narrow v) {
    _mm_store_sd(reinterpret_cast<double*>(values), _mm_castps_pd(v));
  }
  [[gnu::always_inline]] static void store_wide(double* values, Wide v) { _mm_storeu_pd(values, v); }
  [[gnu::always_inline]] static Wide nearest_integer(Wide a) {
    return _mm_round_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  [[gnu::always_inline]] static Wide two_to(Wide n) {
    __m128i bits = _mm_cvtepi32_epi64(_mm_cvtpd_epi32(n));
    bits = _mm_slli_epi64(_mm_add_epi64(bits, _mm_set1_epi64x(1023)), 52);
    return _mm_castsi128_pd(bits);
  }
  [[gnu::always_inline]] static Test at_most(Wide a, Wide b) { return _mm_cmp_pd(a, b, _CMP_LE_OQ); }
  [[gnu::always_inline]] static Test above(Wide a, Wide b) { return _mm_cmp_pd(a, b, _CMP_GT_OQ); }
  [[gnu::always_inline]] static Wide select(Test test, Wide if_true, Wide otherwise) {
    return _mm_blendv_pd(otherwise, if_true, test);
  }
  [[gnu::always_inline]] static int equal(Narrow a, Narrow b) {
    return _mm_movemask_ps(_mm_cmpeq_ps(a, b)) & every_lane;
  }
};

[[gnu::always_inline]] inline __m128d rounded(__m128d value) { return TwoLanes::rounded(value); }

}  // namespace
}  // namespace network
