#include "train/fast_sweep/phase_barrier.h"

#include <thread>

namespace train::fast_sweep {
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

std::uint32_t phase_of(std::uint64_t word) { return static_cast<std::uint32_t>(word); }
std::size_t parties_of(std::uint64_t word) { return static_cast<std::size_t>(word >> 32); }
std::uint64_t word_of(std::uint32_t phase, std::uint32_t parties) {
  return static_cast<std::uint64_t>(parties) << 32 | phase;
}

std::uint32_t clamped(std::size_t parties, std::uint32_t most) {
  return parties < 1 ? 1 : parties > most ? most : static_cast<std::uint32_t>(parties);
}

}  // namespace

PhaseBarrier::PhaseBarrier(std::size_t most_parties, std::size_t parties, std::size_t cores)
    : arrivals_(new Arrival[most_parties > 0 ? most_parties : 1]),
      most_parties_(static_cast<std::uint32_t>(most_parties > 0 ? most_parties : 1)),
      parties_(clamped(parties, most_parties_)),
      cores_(cores),
      spins_(parties_ <= cores ? spin_rounds : 0) {
  release_.store(word_of(0, parties_), std::memory_order_relaxed);
}

std::size_t PhaseBarrier::arrive_and_wait(std::size_t party) {
  // A party leaves a phase only once the first has moved the phase on, so
  // it reads the phase it arrives at.
  const std::uint32_t phase = phase_of(release_.load(std::memory_order_acquire));
  if (party == 0) {
    wait_for_arrivals(phase + 1);
    release(phase + 1);
    return parties_;
  }
  // Sequentially consistent with the first party's mark that it blocks:
  // either it sees this arrival before it blocks, or this sees its mark.
  arrivals_[party].phase.store(phase + 1, std::memory_order_seq_cst);
  if (releaser_blocked_.load(std::memory_order_seq_cst) != 0) {
    wake_ups_.fetch_add(1, std::memory_order_seq_cst);
    wake_ups_.notify_one();
  }
  return parties_of(wait_for_release(phase));
}

void PhaseBarrier::arrive_and_resize(std::size_t parties) {
  const std::uint32_t phase = phase_of(release_.load(std::memory_order_acquire));
  wait_for_arrivals(phase + 1);
  const std::uint32_t team = clamped(parties, most_parties_);
  // A joining party's mark still holds a phase it arrived at long ago; it
  // now holds this one, so that it counts only once the party arrives at
  // the next (however often the phase count has wrapped meanwhile).
  for (std::uint32_t joining = parties_; joining < team; ++joining)
    arrivals_[joining].phase.store(phase + 1, std::memory_order_relaxed);
  parties_ = team;
  spins_.store(team <= cores_ ? spin_rounds : 0, std::memory_order_relaxed);
  release(phase + 1);
}

std::size_t PhaseBarrier::parties_now() const { return parties_of(release_.load(std::memory_order_acquire)); }

void PhaseBarrier::release(std::uint32_t next) {
  // Sequentially consistent with the waiters' count: either a waiter has
  // counted itself before this load, or it sees the new phase.
  release_.store(word_of(next, parties_), std::memory_order_seq_cst);
  if (blocked_.load(std::memory_order_seq_cst) > 0) release_.notify_all();
}

void PhaseBarrier::wait_for_arrivals(std::uint32_t next) {
  for (std::uint32_t party = 1; party < parties_; ++party) {
    std::atomic<std::uint32_t>& arrival = arrivals_[party].phase;
    auto arrived = [&] { return arrival.load(std::memory_order_acquire) == next; };
    if (spin_until(spins_.load(std::memory_order_relaxed), arrived)) continue;
    for (;;) {
      const std::uint32_t wake_ups = wake_ups_.load(std::memory_order_seq_cst);
      releaser_blocked_.store(1, std::memory_order_seq_cst);
      if (arrival.load(std::memory_order_seq_cst) == next) break;
      wake_ups_.wait(wake_ups, std::memory_order_seq_cst);
    }
    releaser_blocked_.store(0, std::memory_order_relaxed);
  }
}

std::uint64_t PhaseBarrier::wait_for_release(std::uint32_t phase) {
  std::uint64_t word = 0;
  auto released = [&] {
    word = release_.load(std::memory_order_acquire);
    return phase_of(word) != phase;
  };
  if (spin_until(spins_.load(std::memory_order_relaxed), released)) return word;
  blocked_.fetch_add(1, std::memory_order_seq_cst);
  for (;;) {
    word = release_.load(std::memory_order_seq_cst);
    if (phase_of(word) != phase) break;
    release_.wait(word, std::memory_order_seq_cst);
  }
  blocked_.fetch_sub(1, std::memory_order_relaxed);
  return word;
}

}  // namespace train::fast_sweep
