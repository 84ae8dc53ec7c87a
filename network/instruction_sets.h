#pragma once

// The registry of instruction sets: which sets this build holds and this CPU
// runs, the one choice among them that a run makes when it starts, and the
// layer kernels of the chosen set. The fast sweep takes its own kernels by
// the same choice (train/fast_sweep/sweep_kernels.h), so that both programs
// decide in one place. Declarations only, so that the units compiled for a
// wider instruction set can include it.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "network/layer_outputs.h"

namespace network {

// The instruction sets of the fast kernels. Every set gives the same bits;
// the portable one runs on any CPU. Tables of kernels have one entry per
// set, in this order.
enum class InstructionSet : std::size_t { portable, avx2 };
constexpr std::size_t instruction_set_count = 2;

// The set's name, as QV_INSTRUCTION_SET takes it.
const char* name_of(InstructionSet set);

// The sets this build holds and this CPU runs, the portable one first and
// the widest last.
std::vector<InstructionSet> runnable_instruction_sets();

// The automatic choice: the widest of them.
InstructionSet widest_instruction_set();

// The runnable set whose name is `text` exactly; none for any other text.
std::optional<InstructionSet> runnable_instruction_set_named(std::string_view text);

// The kernels of one runnable instruction set.
class KernelRegistry {
 public:
  // The automatic choice.
  KernelRegistry();
  // `set`, which this build holds and this CPU runs.
  explicit KernelRegistry(InstructionSet set);

  InstructionSet instruction_set() const;
  // The layer kernel of the set (network/layer_outputs.h).
  LayerOutputs layer_outputs() const;

 private:
  InstructionSet set_;
};

// The kernels of a run, decided once, before its first prompt: the set that
// QV_INSTRUCTION_SET names where this build holds it and this CPU runs it;
// the automatic choice where it is unset or empty. Any other value is named
// as ignored through the reports' error stream, as `program`'s, and the
// automatic choice holds. A value the setting takes adds no byte anywhere.
KernelRegistry read_instruction_set_setting(std::string_view program);

// Whether the CPU asks for a cache line to be written ahead of the write
// (PREFETCHW): the wide kernels use it where the CPU has it.
bool can_prefetch_for_writing();

}  // namespace network
