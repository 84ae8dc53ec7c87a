#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quendar::fast_sweep {

// A barrier for the threads of one team: an arriving thread spins briefly,
// then blocks. A phase of the sweep lasts microseconds, so spinning saves
// the cost of waking a blocked thread; blocking keeps a thread that waits
// longer (between sweeps, or on a busy machine) off the core. A team larger
// than the cores never spins, so no spinning thread holds the core that the
// last thread needs.
class PhaseBarrier {
 public:
  PhaseBarrier(std::size_t parties, std::size_t cores);

  void arrive_and_wait();

 private:
  std::atomic<std::uint32_t> arrived_{0};
  std::atomic<std::uint32_t> generation_{0};
  // Threads blocked or about to block: only then does the last one wake them.
  std::atomic<std::uint32_t> blocked_{0};
  std::uint32_t parties_;
  std::uint32_t spins_;
};

}  // namespace quendar::fast_sweep
