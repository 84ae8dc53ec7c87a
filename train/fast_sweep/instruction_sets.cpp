/*
 * Finds which instruction sets both the build and the CPU allow, and turns a chosen set into its
 * kernels.
 */
#include "train/fast_sweep/instruction_sets.h"

namespace quendar::fast_sweep {

const char* name_of(InstructionSet set) {
  switch (set) {
    case InstructionSet::avx2: return "avx2";
    case InstructionSet::portable: break;
  }
  return "portable";
}

std::vector<InstructionSet> runnable_instruction_sets() {
  // Narrowest first: widest_instruction_set takes the last entry, and this one keeps the list from
  // being empty.
  std::vector<InstructionSet> sets{InstructionSet::portable};
#if defined(QV_FAST_SWEEP_AVX2)
  // The CPU's features, and whether the system saves the wide registers.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) sets.push_back(InstructionSet::avx2);
#endif
  return sets;
}

InstructionSet widest_instruction_set() { return runnable_instruction_sets().back(); }

// Does not ask the CPU; a build without the AVX2 kernels answers avx2 with the portable ones.
SweepKernels kernels_for(InstructionSet set) {
#if defined(QV_FAST_SWEEP_AVX2)
  if (set == InstructionSet::avx2) return avx2_kernels();
#else
  (void)set;
#endif
  return portable_kernels();
}

}  // namespace quendar::fast_sweep
