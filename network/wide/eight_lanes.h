/*
 * Gives the layer kernel templates their AVX-512 vocabulary: they take the struct below as their
 * parameter L and reach the intrinsics through its static functions. Singles are loaded and
 * widened to doubles, sums are rounded back to single precision after each step, and results are
 * narrowed before they are stored. Work down columns uses vectors of eight with a lane mask, while
 * work across rows uses blocks of sixteen singles, split into a low and a high vector for the
 * arithmetic and joined again at the end. Nothing here holds state, so the callers keep the sums
 * and the order of steps.
 */
#pragma once

// Eight lanes of doubles (AVX-512 F, DQ, BW and VL): the operations of
// network/wide/four_lanes.h on vectors twice as wide, each the same
// operation in every lane. Included only by the units compiled for
// AVX-512; internal linkage, as there.

// g++ 12 warns of the vectors that its own AVX-512 intrinsics leave
// undefined on purpose (a false positive of that compiler, gone in g++ 13).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <cstddef>

namespace network {
namespace {

// The kernels derive their shapes from these constants: a block is 2 * 8 = 16 rows, and a full
// column group is 8 * 16 = 128 rows.
struct EightLanes {
  static constexpr std::size_t width = 8;
  // Thirty-two registers hold sixteen vectors of sums beside a value and
  // the conversions.
  static constexpr std::size_t column_vectors = 16;
  using Wide = __m512d;
  using Narrow = __m256;
  using Block = __m512;
  using Lanes = __mmask8;
  using Test = __mmask8;
  static constexpr int every_lane = 0xFF;

  [[gnu::always_inline]] static Wide zero() { return _mm512_setzero_pd(); }
  [[gnu::always_inline]] static Wide all(double value) { return _mm512_set1_pd(value); }
  [[gnu::always_inline]] static Wide add(Wide a, Wide b) { return _mm512_add_pd(a, b); }
  [[gnu::always_inline]] static Wide sub(Wide a, Wide b) { return _mm512_sub_pd(a, b); }
  [[gnu::always_inline]] static Wide mul(Wide a, Wide b) { return _mm512_mul_pd(a, b); }
  [[gnu::always_inline]] static Wide div(Wide a, Wide b) { return _mm512_div_pd(a, b); }
  [[gnu::always_inline]] static Wide fused_multiply_add(Wide a, Wide b, Wide c) { return _mm512_fmadd_pd(a, b, c); }
  [[gnu::always_inline]] static Wide fused_multiply_subtract(Wide a, Wide b, Wide c) {
    return _mm512_fnmadd_pd(a, b, c);
  }
  [[gnu::always_inline]] static Wide fused_negated_multiply_subtract(Wide a, Wide b, Wide c) {
    return _mm512_fnmsub_pd(a, b, c);
  }

  [[gnu::always_inline]] static Wide widen(Narrow values) { return _mm512_cvtps_pd(values); }
  [[gnu::always_inline]] static Narrow narrow(Wide values) { return _mm512_cvtpd_ps(values); }
  // Drops the extra bits of a double but keeps the type ready for the next step: 1 + 2^-30 comes
  // back as 1.
  [[gnu::always_inline]] static Wide rounded(Wide values) { return widen(narrow(values)); }

  [[gnu::always_inline]] static Narrow load(const float* values) { return _mm256_loadu_ps(values); }
  [[gnu::always_inline]] static void store(float* values, Narrow v) { _mm256_storeu_ps(values, v); }
  [[gnu::always_inline]] static Wide widened(const float* values) { return widen(load(values)); }
  [[gnu::always_inline]] static Wide load_wide(const double* values) { return _mm512_loadu_pd(values); }
  [[gnu::always_inline]] static void store_wide(double* values, Wide v) { _mm512_storeu_pd(values, v); }
  [[gnu::always_inline]] static Narrow add_singles(Narrow a, Narrow b) { return _mm256_add_ps(a, b); }

  // The test on n also guards the shift, which is undefined from 32 on, and column groups with
  // many rows after them do pass large counts. For n = 3 the mask is 8 - 1 = 0b111; for n = 0 no
  // lane is taken.
  [[gnu::always_inline]] static Lanes first(std::size_t n) {
    return n < width ? static_cast<Lanes>((1u << n) - 1u) : static_cast<Lanes>(every_lane);
  }
  [[gnu::always_inline]] static Lanes every() { return static_cast<Lanes>(every_lane); }
  [[gnu::always_inline]] static Narrow load(const float* values, Lanes lanes) {
    return _mm256_maskz_loadu_ps(lanes, values);
  }
  // Memory of the lanes left out keeps its contents, so the last vector may reach past the end of
  // the output.
  [[gnu::always_inline]] static void store(float* values, Lanes lanes, Narrow v) {
    _mm256_mask_storeu_ps(values, lanes, v);
  }

  // Ties go to the even integer: 2.5 gives 2 and 3.5 gives 4.
  [[gnu::always_inline]] static Wide nearest_integer(Wide a) {
    return _mm512_roundscale_pd(a, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
  }
  // Adding the bias 1023 and shifting by 52 puts n in the exponent field with a zero fraction: n =
  // 3 gives 1026 there, which reads as 8.0. This holds for n from -1022 to 1023; 1024 would
  // already read as infinity.
  [[gnu::always_inline]] static Wide two_to(Wide n) {
    __m512i bits = _mm512_cvtepi32_epi64(_mm512_cvtpd_epi32(n));
    bits = _mm512_slli_epi64(_mm512_add_epi64(bits, _mm512_set1_epi64(1023)), 52);
    return _mm512_castsi512_pd(bits);
  }
  [[gnu::always_inline]] static Test at_most(Wide a, Wide b) { return _mm512_cmp_pd_mask(a, b, _CMP_LE_OQ); }
  [[gnu::always_inline]] static Test above(Wide a, Wide b) { return _mm512_cmp_pd_mask(a, b, _CMP_GT_OQ); }
  // The blend takes its last operand where the bit is set, hence the swapped order. A comparison
  // with a NaN leaves its bit clear and so picks `otherwise`.
  [[gnu::always_inline]] static Wide select(Test test, Wide if_true, Wide otherwise) {
    return _mm512_mask_blend_pd(test, otherwise, if_true);
  }
  // The result equals every_lane exactly when all eight pairs match.
  [[gnu::always_inline]] static int equal(Narrow a, Narrow b) { return _mm256_cmp_ps_mask(a, b, _CMP_EQ_OQ); }
  template <std::size_t M>
  [[gnu::always_inline]] static __m128d pair(Wide v) {
    static_assert(M < width / 2);
    if constexpr (M == 0)
      return _mm512_castpd512_pd128(v);
    else
      return _mm512_extractf64x2_pd(v, M);
  }

  // The store needs `to` on a 64-byte boundary. The row kernel's copy buffer is aligned so, and
  // each row's sixteen floats fill exactly 64 bytes, which keeps every later slot aligned too.
  [[gnu::always_inline]] static void copy_sixteen(const float* from, float* to) {
    _mm512_store_ps(to, _mm512_loadu_ps(from));
  }
  [[gnu::always_inline]] static Wide widen_low(Block b) { return _mm512_cvtps_pd(_mm512_castps512_ps256(b)); }
  [[gnu::always_inline]] static Wide widen_high(Block b) { return _mm512_cvtps_pd(_mm512_extractf32x8_ps(b, 1)); }
  // The cast leaves the upper half undefined until the insert fills it. Rows 0 to 7 stay low, the
  // order in which widen_low and widen_high split a block.
  [[gnu::always_inline]] static Block join(Narrow low, Narrow high) {
    return _mm512_insertf32x8(_mm512_castps256_ps512(low), high, 1);
  }
  [[gnu::always_inline]] static __mmask16 first_of_block(std::size_t rows) {
    return rows < 2 * width ? static_cast<__mmask16>((1u << rows) - 1u) : static_cast<__mmask16>(0xFFFF);
  }
  [[gnu::always_inline]] static Block load_block(const float* values, std::size_t rows) {
    return _mm512_maskz_loadu_ps(first_of_block(rows), values);
  }
  // A full block skips the mask; a shorter one writes only its first rows, so 5 rows use the mask
  // 0x1F.
  [[gnu::always_inline]] static void store_block(float* values, std::size_t rows, Block b) {
    if (rows >= 2 * width)
      _mm512_storeu_ps(values, b);
    else
      _mm512_mask_storeu_ps(values, first_of_block(rows), b);
  }
  // Four columns from c on of the rows row[0..15]: each 128 bits of a0 to
  // a3 hold four rows' columns, turned as FourLanes turns them.
  [[gnu::always_inline]] static void four_columns(const float* const row[16], std::size_t c, Block column[4]) {
    __m512 a[4];
#pragma GCC unroll 4
    for (std::size_t q = 0; q < 4; ++q) {
      // Quarter k of a[q] receives row q + 4k, so a[1] holds rows 1, 5, 9 and 13. Each load reads
      // four floats, so c + 3 must still be a column of the row.
      __m512 v = _mm512_castps128_ps512(_mm_loadu_ps(row[q] + c));
      v = _mm512_insertf32x4(v, _mm_loadu_ps(row[q + 4] + c), 1);
      v = _mm512_insertf32x4(v, _mm_loadu_ps(row[q + 8] + c), 2);
      a[q] = _mm512_insertf32x4(v, _mm_loadu_ps(row[q + 12] + c), 3);
    }
    // Unpacking and shuffling stay within each 128 bits, so the four quarters are transposed at
    // once. In the first quarter t0 holds column 0 of rows 0 and 1, then column 1 of the same
    // rows.
    __m512 t0 = _mm512_unpacklo_ps(a[0], a[1]);
    __m512 t1 = _mm512_unpackhi_ps(a[0], a[1]);
    __m512 t2 = _mm512_unpacklo_ps(a[2], a[3]);
    __m512 t3 = _mm512_unpackhi_ps(a[2], a[3]);
    // 0x44 joins the lower pairs of both operands and 0xEE the upper pairs, which puts rows 0 to
    // 15 in lane order.
    column[0] = _mm512_shuffle_ps(t0, t2, 0x44);
    column[1] = _mm512_shuffle_ps(t0, t2, 0xEE);
    column[2] = _mm512_shuffle_ps(t1, t3, 0x44);
    column[3] = _mm512_shuffle_ps(t1, t3, 0xEE);
  }
  // Serves the columns left over when fewer than four remain, where a load of four would run past
  // the row.
  [[gnu::always_inline]] static Block one_column(const float* const row[16], std::size_t c) {
    return _mm512_setr_ps(row[0][c], row[1][c], row[2][c], row[3][c], row[4][c], row[5][c], row[6][c], row[7][c],
                          row[8][c], row[9][c], row[10][c], row[11][c], row[12][c], row[13][c], row[14][c], row[15][c]);
  }
};

}  // namespace
}  // namespace network
