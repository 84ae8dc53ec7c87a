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
#include "network/network_shape.h"

namespace network {

// The instruction sets of the fast kernels. Every set gives the same bits;
// the portable one runs on any CPU. Tables of kernels have one entry per
// set, in this order.
enum class InstructionSet : std::size_t { portable, avx2, avx512 };
constexpr std::size_t instruction_set_count = 3;

// The set's name, as QV_INSTRUCTION_SET takes it.
const char* name_of(InstructionSet set);

// The sets this build holds and this CPU runs, the portable one first and
// the widest last.
std::vector<InstructionSet> runnable_instruction_sets();

// The widest of them.
InstructionSet widest_instruction_set();

// The automatic choice for a network of `shape`: the fastest set for it that
// this build holds and this CPU runs. That is the widest, but where the
// widest is avx512 it keeps avx2 for a network whose every kernel is the
// same four-lane code in both sets: at most network::small_layer_rows hidden
// neurons and more than network::small_network_outputs but at most
// network::rows_in_pairs outputs (30-20-10 is one). There its own build
// can gain nothing, and ran a little slower on this project's machines. It
// depends on the shape alone, never on a measurement, and every set gives
// the same bits.
InstructionSet automatic_instruction_set(NetworkShape shape);

// The runnable set whose name is `text` exactly; none for any other text.
std::optional<InstructionSet> runnable_instruction_set_named(std::string_view text);

// The kernels of a run: those of one runnable instruction set for every
// network, or of the automatic choice for each network's shape.
class KernelRegistry {
 public:
  // The automatic choice.
  KernelRegistry();
  // `set`, which this build holds and this CPU runs.
  explicit KernelRegistry(InstructionSet set);

  // The set for a network of `shape`.
  InstructionSet instruction_set(NetworkShape shape) const;
  // The layer kernel of that set (network/layer_outputs.h).
  LayerOutputs layer_outputs(NetworkShape shape) const;

 private:
  // None: the automatic choice.
  std::optional<InstructionSet> set_;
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
