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

}  // namespace

PhaseBarrier::PhaseBarrier(std::size_t parties, std::size_t cores)
    : parties_(static_cast<std::uint32_t>(parties)), spins_(parties <= cores ? spin_rounds : 0) {}

void PhaseBarrier::arrive_and_wait() {
  const std::uint32_t generation = generation_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
    arrived_.store(0, std::memory_order_relaxed);
    // Sequentially consistent with the waiters' count: either a waiter has
    // counted itself before this load, or it sees the new generation.
    generation_.store(generation + 1, std::memory_order_seq_cst);
    if (blocked_.load(std::memory_order_seq_cst) > 0) generation_.notify_all();
    return;
  }
  for (std::uint32_t round = 0; round < spins_; ++round) {
    if (generation_.load(std::memory_order_acquire) != generation) return;
    if (round < pause_rounds)
      pause();
    else
      std::this_thread::yield();
  }
  blocked_.fetch_add(1, std::memory_order_seq_cst);
  while (generation_.load(std::memory_order_seq_cst) == generation)
    generation_.wait(generation, std::memory_order_seq_cst);
  blocked_.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace quendar::fast_sweep
