#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace quendar::fast_sweep {

// A barrier for the threads of one team. Each party but the first marks
// its arrival on a cache line of its own, and the first party, having seen
// every mark, releases them all: the arrivals cost no chain of exclusive
// transfers of one shared line. A waiting party spins briefly, then
// blocks. A phase of the sweep lasts microseconds, so spinning saves the
// cost of waking a blocked thread; blocking keeps a thread that waits
// longer (between sweeps, or on a busy machine) off the core. A team larger
// than the cores never spins, so no spinning thread holds the core that the
// last thread needs.
class PhaseBarrier {
 public:
  PhaseBarrier(std::size_t parties, std::size_t cores);

  // `party` is the caller's place in the team, 0 to parties - 1; every
  // party calls with its own place, and party 0 releases the others.
  void arrive_and_wait(std::size_t party);

 private:
  struct alignas(64) Arrival {
    std::atomic<std::uint32_t> phase{0};
  };

  void wait_for_arrivals(std::uint32_t next);
  void wait_for_release(std::uint32_t phase);

  std::unique_ptr<Arrival[]> arrivals_;
  alignas(64) std::atomic<std::uint32_t> phase_{0};
  // Parties blocked or about to block on the release: only then does the
  // first party wake them.
  std::atomic<std::uint32_t> blocked_{0};
  // The first party, blocked or about to block on the arrivals, and the
  // count of arrivals that woke it.
  alignas(64) std::atomic<std::uint32_t> releaser_blocked_{0};
  std::atomic<std::uint32_t> wake_ups_{0};
  std::uint32_t parties_;
  std::uint32_t spins_;
};

}  // namespace quendar::fast_sweep
