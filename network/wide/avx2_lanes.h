#pragma once

// The lanes of the AVX2 kernels (network/wide/ and train/fast_sweep/): the
// rounding rule of network/precision.h, four or two doubles at a time.
// Included only by the units compiled for AVX2; internal linkage, so that
// no other unit can be handed one of these copies.

#include <immintrin.h>

namespace network::avx2 {
namespace {

// Doubles rounded to single precision and widened again.
[[gnu::always_inline]] inline __m256d rounded(__m256d value) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(value)); }
// The same two lanes at a time: the conversions within 128 bits take two
// thirds of the time of the 256-bit ones, which cross between halves, so a
// chain whose time is its latency runs in pairs of lanes.
[[gnu::always_inline]] inline __m128d rounded(__m128d value) { return _mm_cvtps_pd(_mm_cvtpd_ps(value)); }

// Four singles from `values` on, widened exactly.
[[gnu::always_inline]] inline __m256d widened(const float* values) { return _mm256_cvtps_pd(_mm_loadu_ps(values)); }

}  // namespace
}  // namespace network::avx2
