#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace train::fast_sweep {

// A barrier for the threads of one team. Each party but the first marks
// its arrival on a cache line of its own, and the first party, having seen
// every mark, releases them all: the arrivals cost no chain of exclusive
// transfers of one shared line. A waiting party spins briefly, then
// blocks. A phase of the sweep lasts microseconds, so spinning saves the
// cost of waking a blocked thread; blocking keeps a thread that waits
// longer (between sweeps, or on a busy machine) off the core. A team larger
// than the cores never spins, so no spinning thread holds the core that the
// last thread needs.
//
// The team may change size between phases: the first party, as it
// arrives, names the parties of the phases after, and every party learns
// the team of the phase it is released into together with its release.
class PhaseBarrier {
 public:
  PhaseBarrier(std::size_t parties, std::size_t cores) : PhaseBarrier(parties, parties, cores) {}
  // A team of up to `most_parties`, of which the first `parties` take part.
  PhaseBarrier(std::size_t most_parties, std::size_t parties, std::size_t cores);

  // `party` is the caller's place in the team, 0 to parties - 1; every
  // party calls with its own place, and party 0 releases the others. Gives
  // the parties of the phase released into: a party whose place is not
  // below it has left the team.
  std::size_t arrive_and_wait(std::size_t party);

  // Party 0's arrival, after which the team is the first `parties` (1 to the
  // most): it waits for the parties of the present team and releases them.
  // A party that joins takes part from the next phase on.
  void arrive_and_resize(std::size_t parties);

  // The parties of the phase under way. A party out of the team that finds
  // its place below it is in the team of this phase, which cannot end
  // without it.
  std::size_t parties_now() const;

 private:
  struct alignas(64) Arrival {
    std::atomic<std::uint32_t> phase{0};
  };

  void wait_for_arrivals(std::uint32_t next);
  std::uint64_t wait_for_release(std::uint32_t phase);
  void release(std::uint32_t next);

  std::unique_ptr<Arrival[]> arrivals_;
  // The phase under way in the low 32 bits, its parties in the high ones:
  // one word, so that a party reads both at once.
  alignas(64) std::atomic<std::uint64_t> release_{0};
  // Parties blocked or about to block on the release: only then does the
  // first party wake them.
  std::atomic<std::uint32_t> blocked_{0};
  // The first party, blocked or about to block on the arrivals, and the
  // count of arrivals that woke it.
  alignas(64) std::atomic<std::uint32_t> releaser_blocked_{0};
  std::atomic<std::uint32_t> wake_ups_{0};
  // Read by the first party alone.
  std::uint32_t most_parties_;
  std::uint32_t parties_;
  std::size_t cores_;
  // Rounds a waiting party spins; it changes with the team.
  std::atomic<std::uint32_t> spins_{0};
};

}  // namespace train::fast_sweep
