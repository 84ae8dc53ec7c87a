#include "train/fast_sweep/phase_barrier.h"

#include <thread>

namespace quendar::fast_sweep {
namespace {

// Rounds of spinning before blocking, a few microseconds: pausing first,
// then yielding the core, so that on a busy machine the thread that the
// others wait for can run.
constexpr std::uint32_t pause_rounds = 256;
constexpr std::uint32_t spin_rounds = 2048;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Spins for `spins` rounds until `done` holds; whether it came to hold.
template <typename Done>
bool spin_until(std::uint32_t spins, Done done) {
  for (std::uint32_t round = 0; round < spins; ++round) {
    if (done()) return true;
    if (round < pause_rounds)
      pause();
    else
      std::this_thread::yield();
  }
  return done();
}

}  // namespace

PhaseBarrier::PhaseBarrier(std::size_t parties, std::size_t cores)
    : arrivals_(new Arrival[parties > 0 ? parties : 1]),
      parties_(static_cast<std::uint32_t>(parties)),
      spins_(parties <= cores ? spin_rounds : 0) {}

void PhaseBarrier::arrive_and_wait(std::size_t party) {
  // A party leaves a phase only once the first has moved phase_ on, so it
  // reads the phase it arrives at.
  const std::uint32_t phase = phase_.load(std::memory_order_acquire);
  if (party == 0) {
    wait_for_arrivals(phase + 1);
    // Sequentially consistent with the waiters' count: either a waiter has
    // counted itself before this load, or it sees the new phase.
    phase_.store(phase + 1, std::memory_order_seq_cst);
    if (blocked_.load(std::memory_order_seq_cst) > 0) phase_.notify_all();
    return;
  }
  // Sequentially consistent with the first party's mark that it blocks:
  // either it sees this arrival before it blocks, or this sees its mark.
  arrivals_[party].phase.store(phase + 1, std::memory_order_seq_cst);
  if (releaser_blocked_.load(std::memory_order_seq_cst) != 0) {
    wake_ups_.fetch_add(1, std::memory_order_seq_cst);
    wake_ups_.notify_one();
  }
  wait_for_release(phase);
}

void PhaseBarrier::wait_for_arrivals(std::uint32_t next) {
  for (std::uint32_t party = 1; party < parties_; ++party) {
    std::atomic<std::uint32_t>& arrival = arrivals_[party].phase;
    auto arrived = [&] { return arrival.load(std::memory_order_acquire) == next; };
    if (spin_until(spins_, arrived)) continue;
    for (;;) {
      const std::uint32_t wake_ups = wake_ups_.load(std::memory_order_seq_cst);
      releaser_blocked_.store(1, std::memory_order_seq_cst);
      if (arrival.load(std::memory_order_seq_cst) == next) break;
      wake_ups_.wait(wake_ups, std::memory_order_seq_cst);
    }
    releaser_blocked_.store(0, std::memory_order_relaxed);
  }
}

void PhaseBarrier::wait_for_release(std::uint32_t phase) {
  auto released = [&] { return phase_.load(std::memory_order_acquire) != phase; };
  if (spin_until(spins_, released)) return;
  blocked_.fetch_add(1, std::memory_order_seq_cst);
  while (phase_.load(std::memory_order_seq_cst) == phase) phase_.wait(phase, std::memory_order_seq_cst);
  blocked_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace quendar::fast_sweep
