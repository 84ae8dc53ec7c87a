#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "network/network_shape.h"
#include "network/instruction_sets.h"
#include "train/fast_sweep/phase_barrier.h"
#include "train/fast_sweep/sweep_kernels.h"
#include "train/fast_sweep/team_policy.h"

namespace quendar {
struct TrainingStores;
}

namespace quendar::fast_sweep {

using network::InstructionSet;
using network::name_of;
using network::runnable_instruction_sets;
using network::widest_instruction_set;

struct SweepOptions {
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

// The cores this process may run on: its affinity.
std::size_t available_cores();

// The most threads a network's patterns pay for: one until a pattern's work
// pays for the synchronisation between threads, then one for every unit of
// the hidden layer.
std::size_t team_limit(network::NetworkShape shape);

// Threads for a network on `cores` CPUs: the limit, no more than the cores.
std::size_t threads_for(network::NetworkShape shape, std::size_t cores);

// The options of a run whose threads setting is `threads`: 0 the team that
// fits the machine; N a fixed team of the smallest of N, the CPUs of the
// affinity and the network's limit (a network too small for a team runs on
// one thread).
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
    std::vector<double> scratch;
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
  std::vector<float> room_;
  bool adopted_ = false;
  std::uint64_t logistic_results_ = 0;
  std::uint64_t resizes_ = 0;
  // How the team is decided: by the policy (a team that fits the machine),
  // by the sizes given, or fixed.
  std::optional<TeamPolicy> policy_;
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

}  // namespace quendar::fast_sweep
