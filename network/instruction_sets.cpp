#include "network/instruction_sets.h"

#include <iterator>

#include "record_io/environment_setting.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace network {
namespace {

// What the registry knows of one instruction set: its name, whether this
// CPU runs it, and its layer kernel; neither of the last two where the build
// does not hold the set.
struct SetEntry {
  const char* name;
  bool (*runs_here)();
  LayerOutputs layer_outputs;
};

bool every_cpu() { return true; }

#if defined(QV_HAS_AVX2_KERNELS)
// The CPU's features, and whether the system saves the wide registers.
bool cpu_has_avx2() { return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"); }
#endif

#if defined(QV_HAS_AVX512_KERNELS)
// AVX-512 F, DQ, BW and VL besides AVX2 and FMA (the AVX-512 kernels use
// both), and a system that saves the mask registers and all thirty-two
// vector registers at their full width: XCR0 has the SSE and AVX state
// (bits 1 and 2) and the opmask, ZMM_Hi256 and Hi16_ZMM state (bits 5 to 7).
bool cpu_has_avx512() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (!cpu_has_avx2() || __get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  unsigned xcr0 = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  constexpr unsigned saved_state = 0xE6;
  if ((xcr0 & saved_state) != saved_state) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  constexpr unsigned features = bit_AVX512F | bit_AVX512DQ | bit_AVX512BW | bit_AVX512VL;
  return (ebx & features) == features;
}
#endif

// One entry per instruction set, in the order of InstructionSet.
constexpr SetEntry entries[] = {
    {"portable", every_cpu, portable::layer_outputs},
#if defined(QV_HAS_AVX2_KERNELS)
    {"avx2", cpu_has_avx2, avx2::layer_outputs},
#else
    {"avx2", nullptr, nullptr},
#endif
#if defined(QV_HAS_AVX512_KERNELS)
    {"avx512", cpu_has_avx512, avx512::layer_outputs},
#else
    {"avx512", nullptr, nullptr},
#endif
};
static_assert(std::size(entries) == instruction_set_count);

const SetEntry& entry(InstructionSet set) { return entries[static_cast<std::size_t>(set)]; }

}  // namespace

const char* name_of(InstructionSet set) { return entry(set).name; }

// The CPU and the system stay as they are for the whole run, so they are
// asked once: the automatic choice is made for every pattern and dataset,
// and CPUID costs microseconds where a hypervisor answers it.
std::vector<InstructionSet> runnable_instruction_sets() {
  static const std::vector<InstructionSet> runnable = [] {
    std::vector<InstructionSet> sets;
    for (std::size_t n = 0; n < instruction_set_count; ++n)
      if (entries[n].runs_here != nullptr && entries[n].runs_here()) sets.push_back(static_cast<InstructionSet>(n));
    return sets;
  }();
  return runnable;
}

InstructionSet widest_instruction_set() {
  static const InstructionSet widest = runnable_instruction_sets().back();
  return widest;
}

std::optional<InstructionSet> runnable_instruction_set_named(std::string_view text) {
  for (InstructionSet set : runnable_instruction_sets())
    if (text == name_of(set)) return set;
  return std::nullopt;
}

InstructionSet automatic_instruction_set(NetworkShape shape) {
  const InstructionSet widest = widest_instruction_set();
  const auto count = [](std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : std::size_t{0}; };
  const bool four_lane_code = count(shape.hidden) <= small_layer_rows && count(shape.outputs) > small_network_outputs &&
                              count(shape.outputs) <= rows_in_pairs;
  return widest == InstructionSet::avx512 && four_lane_code ? InstructionSet::avx2 : widest;
}

KernelRegistry::KernelRegistry() = default;

// A set the build does not hold has no kernels: the portable ones stand in.
KernelRegistry::KernelRegistry(InstructionSet set)
    : set_(entry(set).layer_outputs != nullptr ? set : InstructionSet::portable) {}

InstructionSet KernelRegistry::instruction_set(NetworkShape shape) const {
  return set_ ? *set_ : automatic_instruction_set(shape);
}

LayerOutputs KernelRegistry::layer_outputs(NetworkShape shape) const {
  return entry(instruction_set(shape)).layer_outputs;
}

KernelRegistry read_instruction_set_setting(std::string_view program) {
  const std::optional<InstructionSet> set =
      record_io::read_setting(program, "QV_INSTRUCTION_SET", runnable_instruction_set_named);
  return set ? KernelRegistry(*set) : KernelRegistry();
}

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
