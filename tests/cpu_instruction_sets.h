#pragma once

// Which instruction sets this build holds and this CPU runs, found here
// from the CPU itself (the compiler's run-time checks, which include the
// system's saving of the registers), apart from the registry that the
// programs ask.

#include <string_view>

namespace test_support {

inline bool avx2_runs_here() {
#if defined(QV_HAS_AVX2_KERNELS)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

// The AVX-512 kernels use AVX2 and FMA as well.
inline bool avx512_runs_here() {
#if defined(QV_HAS_AVX512_KERNELS)
  return avx2_runs_here() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
#else
  return false;
#endif
}

// Whether `name` is a set that runs here, as QV_INSTRUCTION_SET names it.
inline bool runs_here(std::string_view name) {
  return name == "portable" || (name == "avx2" && avx2_runs_here()) || (name == "avx512" && avx512_runs_here());
}

}  // namespace test_support
