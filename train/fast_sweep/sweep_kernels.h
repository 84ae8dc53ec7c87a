#pragma once

// The fast sweep's kernels: one set per instruction set, each compiled in its
// own translation unit with that set's flags. This header holds nothing a
// compiler could emit as shared code: plain structures and declarations only,
// so that no inline function compiled for a wider instruction set can be
// chosen by the linker for the portable path.

#include <cstddef>
#include <cstdint>

#include "network/instruction_sets.h"

namespace train::fast_sweep {

// The width of a tile of the previous changes of a network that a team of
// threads can share: a cache line of singles.
constexpr std::size_t tile_neurons = 16;

// The stores of a run as the kernels see them. Every table lies row by row,
// the last index fastest: x(p,i), t(p,j); v one row per output neuron
// (j, k); h(p,k), o(p,j), e(p,j), d2(p,j), d1(p,k); du1(p,k), du2(p,j).
// The input-to-hidden weights w and the previous changes dw and dv lie in
// blocks of hidden neurons:
// - w: one block per range of hidden neurons that a thread changes: the
//   block of [b, e) starts at b * inputs and holds one row per input of
//   e - b values;
// - dw: one block per tile of `tile` hidden neurons (tile_neurons, or the
//   whole layer where one thread has it all; the last tile may be
//   narrower), each pattern's after p * hidden * inputs: the tile
//   [b, b + n) starts at (p * hidden + b) * inputs and holds one row per
//   input of n values;
// - dv: the tile [b, b + n) starts at (p * hidden + b) * outputs and holds
//   one row per output neuron of n values.
// A thread's range is whole tiles, so that its share of a pattern's changes
// is one stretch of memory whatever the size of the team, and the changes
// stay where they are when the team changes size.
struct SweepStores {
  std::size_t inputs;
  std::size_t hidden;
  std::size_t outputs;
  std::size_t tile;
  const float* x;
  const float* t;
  float* w;
  float* v;
  float* u1;
  float* u2;
  float* h;
  float* o;
  float* e;
  float* d2;
  float* d1;
  float* dw;
  float* dv;
  float* du1;
  float* du2;
  double eta;
  double alpha;
  // Whether the CPU has PREFETCHW, with which the wide kernels ask for
  // lines that they are about to write.
  bool prefetch_for_writing;
};

// One pattern's share of a phase: neurons [begin, end) of the layer the
// phase works on (the output layer change works on the weights from hidden
// neurons [begin, end) and on output neurons [output_begin, output_end)).
// `fallbacks` counts the logistic results that were decided by the C
// library's exp rather than by the vector exponential: [0] those too near a
// rounding boundary, [1] those of net inputs that are not numbers.
struct PhaseWork {
  const SweepStores* stores;
  std::size_t p;
  std::size_t begin;
  std::size_t end;
  std::uint64_t* fallbacks;
  // Room for one layer's values widened: as many doubles as the larger of
  // the input and hidden neuron counts, the thread's own.
  double* scratch;
  std::size_t output_begin;
  std::size_t output_end;
  // The pattern's output deltas d2 widened, one per output neuron: formed
  // by every thread in the output layer change, the thread's own, so that
  // no thread reads a delta another one is storing.
  double* deltas;
};

// The four phases of a pattern, each over a range of neurons:
// hidden outputs h (by hidden neuron); outputs o and errors e (by output
// neuron); the output layer change: dv and v (by the hidden neuron they come
// from, for every output) and d2, du2, u2 (by output neuron); the hidden
// layer change from the changed v: d1, dw, w, du1, u1 (by hidden neuron).
// A thread's hidden neurons are the same in the last two, so they need no
// synchronisation between them: the changed v a thread's hidden deltas read
// are those it changed itself.
struct SweepKernels {
  void (*hidden_outputs)(const PhaseWork&);
  void (*output_errors)(const PhaseWork&);
  void (*change_output_layer)(const PhaseWork&);
  void (*change_hidden_layer)(const PhaseWork&);
  // For a team of one thread and a network of 1 to
  // network::small_network_hidden hidden neurons and 1 or more outputs; none
  // where the path has no such kernels. A whole pattern in one, where there
  // are at most network::small_network_outputs output neurons: the squares
  // of its errors added to `sumerror` in output order, and its changes
  // where its errors are all numbers, which it gives:
  bool (*small_network_pattern)(const PhaseWork&, double& sumerror);
  // the last two phases in one, whatever the outputs:
  void (*small_network_changes)(const PhaseWork&);
};

// The kernels of each instruction set the build holds, each set's entry
// point in a namespace named after it.
namespace portable {
SweepKernels kernels();
}
#if defined(QV_HAS_AVX2_KERNELS)
namespace avx2 {
SweepKernels kernels();
}
#endif
#if defined(QV_HAS_AVX512_KERNELS)
namespace avx512 {
SweepKernels kernels();
}
#endif

// The kernels of the instruction set a run chose (network::KernelRegistry):
// one table, in the order of network::InstructionSet.
SweepKernels kernels_for(network::InstructionSet set);

}  // namespace train::fast_sweep
