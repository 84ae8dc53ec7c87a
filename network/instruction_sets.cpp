/*
 * Lists the kernel sets that this build and CPU can run, takes the last as the widest, and probes
 * for write prefetch.
 */
#include "network/instruction_sets.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace network {

const char* name_of(InstructionSet set) {
  switch (set) {
    case InstructionSet::avx2: return "avx2";
    case InstructionSet::portable: break;
  }
  return "portable";
}

std::vector<InstructionSet> runnable_instruction_sets() {
  // Portable goes in unconditionally, so back() in widest_instruction_set has an element; wider
  // sets must be appended later.
  std::vector<InstructionSet> sets{InstructionSet::portable};
#if defined(QV_HAS_AVX2_KERNELS)
  // The CPU's features, and whether the system saves the wide registers.
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) sets.push_back(InstructionSet::avx2);
#endif
  return sets;
}

InstructionSet widest_instruction_set() { return runnable_instruction_sets().back(); }

bool can_prefetch_for_writing() {
#if defined(__x86_64__) || defined(__i386__)
  // CPUID 8000_0001h, ECX bit 8.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // __get_cpuid returns 0 for an unsupported leaf, giving false without testing ecx.
  return __get_cpuid(0x80000001u, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 8)) != 0;
#else
  return false;
#endif
}

}  // namespace network
