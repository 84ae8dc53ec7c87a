#include "train/fast_sweep/phase_barrier.h"

namespace quendar::fast_sweep {
namespace {

// Spin rounds before blocking: a few microseconds.
constexpr std::uint32_t spin_rounds = 4000;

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
    generation_.store(generation + 1, std::memory_order_release);
    generation_.notify_all();
    return;
  }
  for (std::uint32_t round = 0; round < spins_; ++round) {
    if (generation_.load(std::memory_order_acquire) != generation) return;
    pause();
  }
  while (generation_.load(std::memory_order_acquire) == generation)
    generation_.wait(generation, std::memory_order_acquire);
}

}  // namespace quendar::fast_sweep
