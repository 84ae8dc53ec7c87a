#pragma once

#include <vector>

namespace network {

// The instruction-set paths of the fast kernels. Every path gives the same
// bits; the portable one runs on any CPU.
enum class InstructionSet { portable, avx2 };

const char* name_of(InstructionSet set);

// The paths this build holds and this CPU can run, the portable one first.
std::vector<InstructionSet> runnable_instruction_sets();

// The widest of them.
InstructionSet widest_instruction_set();

// Whether the CPU asks for a cache line to be written ahead of the write
// (PREFETCHW): the wide kernels use it where the CPU has it.
bool can_prefetch_for_writing();

}  // namespace network
