#include "network/instruction_sets.h"

namespace network {

const char* name_of(InstructionSet set) {
  switch (set) {
    case InstructionSet::avx2: return "avx2";
    case InstructionSet::portable: break;
  }
  return "portable";
}

std::vector<InstructionSet> runnable_instruction_sets() {
  std::vector<InstructionSet> sets{InstructionSet::portable};
#if defined(QV_HAS_AVX2_KERNELS)
  // The CPU's features, and whether the system saves the wide registers.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) sets.push_back(InstructionSet::avx2);
#endif
  return sets;
}

InstructionSet widest_instruction_set() { return runnable_instruction_sets().back(); }

}  // namespace network
