#pragma once

// The fast sweep, and its contract: every value it stores (the weights, the
// previous changes, h, o, e, d2, d1 and sumerror) has the bits that the
// plain loop (train/training_loop.cpp, `sweep`) gives, on every instruction
// set, every size of team and every change of size between sweeps, and at
// a stop. The plain loop is the readable reference, itself held against an
// independent computation (tests/quendar_training_loop_test.cpp). Speed
// may come only from what keeps the bits, by these rules:
//
// 1. One home for each formula. The rules of a pattern's change (the output
//    error and its square, the test that the errors are numbers, the
//    deltas, the change rule) are train/delta_rule.h; the rounding rule is
//    network/precision.h; the logistic network/logistic.h. The plain loop
//    and the scalar code of every kernel call them; the lanes of the wider
//    sets repeat them beside their scalar tails, once for every set
//    (wide_kernels.h, small_network_kernel.h, network/wide/). The gate
//    below holds each copy against the plain loop.
// 2. No fusing but of exact products. Every build passes -ffp-contract=off
//    and -fno-fast-math, and computes in double precision, never in the
//    x87's extended one (cmake/QvCompilerFlags.cmake). The wider sets' units
//    use a fused multiply-add only where the product is of two widened
//    singles, which is exact in double precision; d * x * Eta rounds at
//    * Eta, so it stays two multiplies (wide_kernels.h, network/wide/). A
//    contraction would show in the gate on the wider paths, and in
//    tools/aarch64_check.sh, since fused multiply-adds are part of every
//    aarch64 CPU.
// 3. Every working sum keeps its order of terms and its rounding after
//    every term. The kernels gain by running independent sums side by
//    side, in lanes and in chains (kernels_portable.cpp, wide_kernels.h),
//    never by reordering one: a vector holds neurons side by side, never
//    the terms of one sum, so a wider vector is more neurons at once. The layers' outputs are the layer kernels of
//    network/layer_outputs.h, which Vosmerk's forward computation uses too.
// 4. The logistic's vector exponential decides a result only where its
//    proven error bound makes the single-precision result certain; every
//    other lane takes the C library's exp, as the plain loop does. The
//    proof is at the top of network/wide/logistic_lanes.h, the one
//    exponential of every wider set; it rests
//    on the C library's documented bound of 1 ulp, which
//    SweepDifferential.TheCLibraryExpKeepsItsDocumentedBound holds, and
//    SweepDifferential.LogisticOverItsWholeRange tries the net inputs
//    nearest to a rounding boundary.
// 5. The sweep's own layout only moves values (sweep_kernels.h, SweepStores;
//    block_layout.h), and puts them back when it publishes: previous
//    changes that are all +0 are the same in every layout. The gate
//    publishes after every sweep, and keeps the sweep's layout across a
//    change of the team's size (ATeamThatChangesSizeBetweenSweeps).
// 6. Each value of a pattern is formed by one thread of the team alone,
//    with the same operations as on one thread: the neurons are split by
//    ranges of whole tiles, and the phases are separated by the barrier
//    (phase_barrier.h, tests/phase_barrier_test.cpp), so that no thread
//    reads a value before it is stored. A thread's hidden deltas read only
//    the v it has just changed itself; every thread forms the output
//    deltas it needs; thread 0 alone adds the squares to sumerror, in
//    output order; every thread takes the skip of a pattern whose errors
//    are not all numbers from the same errors. So neither the team's size,
//    nor its change between sweeps, nor a worker that cannot be started
//    changes a bit (the gate's EveryTeamSize and
//    ATeamThatChangesSizeBetweenSweeps; FewerThreads in
//    tests/fast_sweep_threads_test.cpp).
// 7. The workers are started by the sweep inside the run, so they inherit
//    the floating-point set-up and the blocked interrupt signals
//    (tests/fast_sweep_threads_test.cpp, ThreadedRun).
// 8. A stop ends the sweep at one pattern boundary, every thread at the
//    same one (tests/fast_sweep_stop_test.cpp, tests/quendar_stop_test.cpp).
// 9. Code compiled for a wider instruction set stays private to its units:
//    every function in them but their entry points, and every rule they
//    include, has internal linkage, so that the linker can never hand the
//    portable path a copy built for AVX2 or AVX-512 (wide_code_is_private_avx2
//    and _avx512, with tests/wide_code_symbols.cmake: the only symbols such
//    a unit shares are functions in the namespace of its set, as
//    fast_sweep::avx512 and network::avx512).
//
// The gate is tests/sweep_differential_test.cpp: the plain loop and the
// fast sweep side by side on the same stores, for every path the build
// holds and the CPU runs, teams of 1 to 11 threads and a team that changes
// size, counts of zero and lane tails, extreme Eta and Alpha, net inputs
// that overflow the exponential or are not numbers, runaway weights; every
// store compared bit for bit after every sweep (every value that is not a
// number equal to every other), and the prediction program's forward
// computation with them. Values drawn at random hide another order of a
// formula (d * (x * Eta), a fused multiply-add, a missed rounding), which
// the single stores round away on almost all of them: so the gate's other
// half, tests/sweep_order_witness_test.cpp, runs witnesses of each
// formula's order, inputs on which every other order gives other bits,
// through every path in every lane and tail. A change to the fast sweep is
// sound when it passes there, and a new path once it is among the paths
// the gate runs. The programs' own tests, of exact files and consoles, run
// once more on the kernels of each set the build holds
// (QV_INSTRUCTION_SET=portable, avx2, avx512: the tests named portable/...,
// avx2/..., avx512/...). Beyond this machine, tools/aarch64_check.sh
// compares the programs' bytes with a build for aarch64.
//
// The size of the team is a matter of speed alone: the team-size threshold
// and the limits of team_size.h, the policy of team_policy.h (with the CPUs
// of machine_probes.h), and QV_THREADS (threads_setting.h).
// tests/team_size_test.cpp holds the sizes at the threshold,
// tests/team_policy_test.cpp the policy.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "network/instruction_sets.h"
#include "network/network_shape.h"
#include "network/shaped_table.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/phase_barrier.h"
#include "train/fast_sweep/sweep_kernels.h"
#include "train/fast_sweep/team_policy.h"

namespace train {
struct TrainingStores;
}

namespace train::fast_sweep {

using network::InstructionSet;
using network::name_of;
using network::runnable_instruction_sets;
using network::widest_instruction_set;

struct SweepOptions {
  // The set whose kernels the sweep runs: one this build holds and this CPU
  // runs, a run's the one its network::KernelRegistry holds.
  InstructionSet instruction_set = widest_instruction_set();
  // Threads to run the sweep on. 0: a team that fits the machine: at most
  // as many as a pattern's work pays for and the process's CPUs (its
  // affinity and its control groups' quota), re-decided between sweeps from
  // the times the sweeps take. N: N threads for every sweep, whatever the
  // machine.
  std::size_t threads = 0;
  // The sizes of the team for the first sweeps, one after another, the last
  // of them for every sweep after; where given, `threads` is not read. The
  // bits of a sweep never depend on its team: a test proves it with these.
  std::vector<std::size_t> team_sizes = {};
};

// The options of a run whose threads setting is `threads`: 0 the team that
// fits the machine; N the fixed team for the CPUs of the affinity (a
// network too small for a team runs on one thread).
SweepOptions options_for_threads_setting(std::size_t threads, network::NetworkShape shape);

// Bytes the sweep's own working room takes for a network: each thread's
// widened layer values, for as many threads as the network and the
// process's affinity allow, and the room that holds the input-to-hidden
// weights in the sweep's own layout (and a pattern's previous changes while
// they are rearranged). No value when the count overflows.
std::optional<std::size_t> scratch_bytes(network::NetworkShape shape);

// The patterns of a sweep, every one presented and then changed, on the
// run's own stores: the same values, bit for bit, as the plain loop. A
// pattern's neurons are split among the threads of a team by ranges; the
// team may change size between sweeps, which changes no bit. A worker that
// cannot be started leaves fewer threads, which gives the same bits.
// Workers are started here, so they inherit the floating-point set-up and
// the blocked interrupt signals of the thread that makes the sweep; a
// worker out of the team waits blocked, using no CPU.
class FastSweep {
 public:
  // A stop that is never asked for.
  static inline const std::atomic<bool> no_stop{false};

  FastSweep(TrainingStores& stores, double eta, double alpha, SweepOptions options = {});
  ~FastSweep();
  FastSweep(const FastSweep&) = delete;
  FastSweep& operator=(const FastSweep&) = delete;

  // Adds the sweep's squared errors to sumerror, not yet halved. The first
  // sweep after the sweep is made or published takes the input-to-hidden
  // weights and the previous changes into the sweep's own layout. The team
  // for the sweep is decided, and resized, first.
  //
  // `stop` is read at every pattern boundary, before each pattern: once it
  // is set, the sweep ends at that boundary, every thread of the team at
  // the same one, with every weight as the patterns before it left it (a
  // stop asked for while the team is resized takes effect after the resize,
  // at the first boundary). Gives the number of patterns completed, all of
  // them unless it stopped.
  std::size_t present_every_pattern(const std::atomic<bool>& stop = no_stop);
  // Puts the input-to-hidden weights and the previous changes back into
  // the run's own stores in their usual layout; the sweep does so itself
  // when it ends.
  void publish();
  // Puts only the input-to-hidden weights back into the run's `WeightSet`,
  // for a run that ends without its previous changes; the sweep goes on
  // from its own layout.
  void publish_weights();

  // The team of the last sweep (before the first: of the first).
  std::size_t threads() const { return team_; }
  InstructionSet instruction_set() const { return instruction_set_; }
  // Logistic results decided by the C library's exp instead of the vector
  // one: too near a rounding boundary; net input not a number.
  std::uint64_t logistic_fallbacks() const;
  std::uint64_t logistic_not_a_number_fallbacks() const;
  // Logistic results formed so far.
  std::uint64_t logistic_results() const { return logistic_results_; }
  // Changes of the team's size so far.
  std::uint64_t resizes() const { return resizes_; }

 private:
  struct Share {
    std::size_t hidden_begin = 0, hidden_end = 0;
    std::size_t output_begin = 0, output_end = 0;
    // The logistic results this thread left to the C library's exp: where
    // the vector result was too near a rounding boundary, and where the net
    // input is not a number.
    alignas(64) std::uint64_t fallbacks[2] = {0, 0};
    // On a cache line, as the room: the wide kernels' vectors then never
    // cross one.
    std::vector<double, network::LineAligned<double>> scratch;
  };

  void adopt();
  std::size_t team_for_next_sweep();
  void start_sweep(std::size_t team);
  void lay_out_team(std::size_t team);
  std::size_t present_share(std::size_t thread);
  void work(std::size_t thread);
  bool wait_to_join(std::size_t thread);
  std::span<const float> output_errors(std::size_t p) const;
  void add_squared_errors(std::size_t p);

  TrainingStores& run_stores_;
  SweepStores stores_;
  std::size_t patterns_;
  SweepKernels kernels_;
  InstructionSet instruction_set_;
  // One share for each thread the team can have; the first team_ work.
  std::vector<Share> shares_;
  std::size_t team_ = 1;
  // The input-to-hidden weights in the blocks of the team's ranges while
  // the sweep holds them, and room to rearrange a pattern's previous changes.
  std::vector<float, network::LineAligned<float>> room_;
  bool adopted_ = false;
  std::uint64_t logistic_results_ = 0;
  std::uint64_t resizes_ = 0;
  // How the team is decided: by the policy (a team that fits the machine),
  // with the load of the process's CPUs that it reads; by the sizes given;
  // or fixed.
  std::optional<TeamPolicy> policy_;
  std::optional<AffinityLoad> load_;
  std::vector<std::size_t> team_sizes_;
  std::size_t sweeps_ = 0;
  std::chrono::steady_clock::time_point last_decision_{};
  std::unique_ptr<PhaseBarrier> barrier_;
  // A count that changes whenever threads are to join the team, and when
  // the sweep ends: the threads out of the team wait for it.
  std::atomic<std::uint32_t> joining_{0};
  std::atomic<bool> stopping_{false};
  // The stop request of the sweep under way, read by thread 0 alone, and its
  // answer at the current pattern boundary, which the barrier after the
  // hidden outputs hands to the rest of the team.
  const std::atomic<bool>* stop_ = &no_stop;
  bool stop_at_pattern_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace train::fast_sweep
