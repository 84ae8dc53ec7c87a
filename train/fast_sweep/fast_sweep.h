#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "network/network_shape.h"
#include "network/instruction_sets.h"
#include "train/fast_sweep/phase_barrier.h"
#include "train/fast_sweep/sweep_kernels.h"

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
  // Threads to run the sweep on; 0 chooses from the work of a pattern and the cores.
  std::size_t threads = 0;
};

// The cores this process may run on.
std::size_t available_cores();

// Threads for a network: one until a pattern's work pays for the
// synchronisation between threads, never more than the cores.
std::size_t threads_for(network::NetworkShape shape, std::size_t cores);

// Bytes the sweep's own working room takes for a network: each thread's
// widened layer values, and the room that holds the input-to-hidden weights
// in the sweep's own layout (and a pattern's previous changes while they
// are rearranged). No value when the count overflows.
std::optional<std::size_t> scratch_bytes(network::NetworkShape shape);

// The patterns of a sweep, every one presented and then changed, on the
// run's own stores: the same values, bit for bit, as the plain loop. A
// pattern's neurons are split among the threads by ranges; a worker that
// cannot be started leaves fewer threads, which gives the same bits.
// Workers are started here, so they inherit the floating-point set-up and
// the blocked interrupt signals of the thread that makes the sweep.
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
  // weights and the previous changes into the sweep's own layout.
  //
  // `stop` is read at every pattern boundary, before each pattern: once it
  // is set, the sweep ends at that boundary, every thread of the team at
  // the same one, with every weight as the patterns before it left it.
  // Gives the number of patterns completed, all of them unless it stopped.
  std::size_t present_every_pattern(const std::atomic<bool>& stop = no_stop);
  // Puts the input-to-hidden weights and the previous changes back into
  // the run's own stores in their usual layout; the sweep does so itself
  // when it ends.
  void publish();
  // Puts only the input-to-hidden weights back into the run's `WeightSet`,
  // for a run that ends without its previous changes; the sweep goes on
  // from its own layout.
  void publish_weights();

  std::size_t threads() const { return shares_.size(); }
  InstructionSet instruction_set() const { return instruction_set_; }
  // Logistic results decided by the C library's exp instead of the vector
  // one: too near a rounding boundary; net input not a number.
  std::uint64_t logistic_fallbacks() const;
  std::uint64_t logistic_not_a_number_fallbacks() const;
  // Logistic results formed so far.
  std::uint64_t logistic_results() const { return logistic_results_; }

 private:
  struct Share {
    std::size_t hidden_begin, hidden_end;
    std::size_t output_begin, output_end;
    // The logistic results this thread left to the C library's exp: where
    // the vector result was too near a rounding boundary, and where the net
    // input is not a number.
    alignas(64) std::uint64_t fallbacks[2] = {0, 0};
    std::vector<double> scratch;
  };

  void adopt();
  std::size_t present_share(std::size_t thread);
  void work(std::size_t thread);
  bool output_errors_are_numbers(std::size_t p) const;
  void add_squared_errors(std::size_t p);

  TrainingStores& run_stores_;
  SweepStores stores_;
  std::size_t patterns_;
  SweepKernels kernels_;
  InstructionSet instruction_set_;
  std::vector<Share> shares_;
  // The input-to-hidden weights in the blocks of the threads' ranges while
  // the sweep holds them, and room to rearrange a pattern's previous changes.
  std::vector<float> room_;
  bool adopted_ = false;
  std::uint64_t logistic_results_ = 0;
  std::unique_ptr<PhaseBarrier> barrier_;
  std::atomic<std::uint32_t> team_ready_{0};
  std::atomic<bool> stopping_{false};
  // The stop request of the sweep under way, read by thread 0 alone, and its
  // answer at the current pattern boundary, which the barrier after the
  // hidden outputs hands to the rest of the team.
  const std::atomic<bool>* stop_ = &no_stop;
  bool stop_at_pattern_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace quendar::fast_sweep
