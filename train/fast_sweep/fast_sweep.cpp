#include "train/fast_sweep/fast_sweep.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "network/precision.h"
#include "train/training_stores.h"

namespace quendar::fast_sweep {

using network::stored;
using network::wide;

namespace {

// Weights of a pattern per thread below which another thread costs more in
// synchronisation than it saves.
constexpr std::size_t weights_per_thread = 9216;
// Threads share a layer in ranges of this many neurons (a vector block).
constexpr std::size_t range_unit = 8;

std::size_t count_of(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// Range `thread` of `threads` over n neurons, in whole units.
void split(std::size_t n, std::size_t threads, std::size_t thread, std::size_t& begin, std::size_t& end) {
  std::size_t units = (n + range_unit - 1) / range_unit;
  std::size_t chunk = (units + threads - 1) / threads * range_unit;
  begin = thread * chunk < n ? thread * chunk : n;
  end = begin + chunk < n ? begin + chunk : n;
}

// A thread's room: one layer's values widened, then the output deltas widened.
std::size_t scratch_doubles(std::size_t inputs, std::size_t hidden, std::size_t outputs) {
  return (inputs > hidden ? inputs : hidden) + outputs;
}

// Between a table of one row per hidden neuron (k, i) and the blocks of the
// team's hidden ranges, each one row per input (see SweepStores).
template <typename Share>
void to_blocks(const float* rows, float* blocks, std::size_t inputs, const std::vector<Share>& shares) {
  for (const Share& share : shares) {
    const std::size_t n = share.hidden_end - share.hidden_begin;
    float* block = blocks + share.hidden_begin * inputs;
    for (std::size_t k = 0; k < n; ++k) {
      const float* row = rows + (share.hidden_begin + k) * inputs;
      for (std::size_t i = 0; i < inputs; ++i) block[i * n + k] = row[i];
    }
  }
}

template <typename Share>
void from_blocks(const float* blocks, float* rows, std::size_t inputs, const std::vector<Share>& shares) {
  for (const Share& share : shares) {
    const std::size_t n = share.hidden_end - share.hidden_begin;
    const float* block = blocks + share.hidden_begin * inputs;
    for (std::size_t k = 0; k < n; ++k) {
      float* row = rows + (share.hidden_begin + k) * inputs;
      for (std::size_t i = 0; i < inputs; ++i) row[i] = block[i * n + k];
    }
  }
}

}  // namespace

SweepKernels kernels_for(InstructionSet set) {
#if defined(QV_HAS_AVX2_KERNELS)
  if (set == InstructionSet::avx2) return avx2_kernels();
#else
  (void)set;
#endif
  return portable_kernels();
}

std::size_t available_cores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

std::size_t threads_for(network::NetworkShape shape, std::size_t cores) {
  std::size_t inputs = count_of(shape.inputs), hidden = count_of(shape.hidden), outputs = count_of(shape.outputs);
  std::size_t weights = (inputs + outputs) * hidden;
  std::size_t threads = weights / weights_per_thread;
  // A thread needs hidden neurons of its own: the layer splits in units.
  std::size_t units = (hidden + range_unit - 1) / range_unit;
  if (threads > units) threads = units;
  if (threads > cores) threads = cores;
  if (threads == 0) return 1;
  // The fewest threads that give each the same largest range: a thread
  // with no neurons, or the others' wait for one with more, buys nothing.
  std::size_t chunk = (units + threads - 1) / threads;
  return (units + chunk - 1) / chunk;
}

FastSweep::FastSweep(TrainingStores& stores, double eta, double alpha, SweepOptions options)
    : run_stores_(stores),
      patterns_(stores.patterns.patterns()),
      kernels_(kernels_for(options.instruction_set)),
      instruction_set_(options.instruction_set) {
  network::WeightSet& weights = stores.weights;
  TrainingState& state = stores.state;
  PreviousChanges& changes = stores.previous_changes;
  stores_ = SweepStores{weights.inputs(),
                        weights.hidden(),
                        weights.outputs(),
                        stores.patterns.inputs(0).data(),
                        stores.patterns.targets(0).data(),
                        weights.input_to_hidden().data(),
                        weights.hidden_to_output().data(),
                        weights.u1_weights().data(),
                        weights.u2_weights().data(),
                        state.h_store().data(),
                        state.o_store().data(),
                        state.e_store().data(),
                        state.d2_store().data(),
                        state.d1_store().data(),
                        changes.dw_store().data(),
                        changes.dv_store().data(),
                        changes.du1_store().data(),
                        changes.du2_store().data(),
                        eta,
                        alpha};
  std::size_t cores = available_cores();
  std::size_t wanted = options.threads > 0
                           ? options.threads
                           : threads_for({static_cast<std::int32_t>(stores_.inputs),
                                          static_cast<std::int32_t>(stores_.hidden),
                                          static_cast<std::int32_t>(stores_.outputs)},
                                         cores);
  // Workers wait until the team is known: one that fails to start leaves
  // a smaller team, never an error.
  for (std::size_t thread = 1; thread < wanted; ++thread) {
    try {
      workers_.emplace_back([this, thread] { work(thread); });
    } catch (const std::system_error&) {
      break;
    }
  }
  const std::size_t team = workers_.size() + 1;
  barrier_ = std::make_unique<PhaseBarrier>(team, cores);
  shares_.resize(team);
  for (std::size_t thread = 0; thread < team; ++thread) {
    Share& share = shares_[thread];
    split(stores_.hidden, team, thread, share.hidden_begin, share.hidden_end);
    split(stores_.outputs, team, thread, share.output_begin, share.output_end);
    share.scratch.assign(scratch_doubles(stores_.inputs, stores_.hidden, stores_.outputs), 0.0);
  }
  blocked_w_.assign(stores_.inputs * stores_.hidden, 0.0f);
  stores_.w = blocked_w_.data();
  team_ready_.store(1, std::memory_order_release);
  team_ready_.notify_all();
}

FastSweep::~FastSweep() {
  if (!workers_.empty()) {
    stopping_ = true;
    barrier_->arrive_and_wait();
    for (std::thread& worker : workers_) worker.join();
  }
  publish();
}

void FastSweep::adopt() {
  if (adopted_) return;
  const std::size_t block = stores_.inputs * stores_.hidden;
  // Each pattern's previous changes turned round through the room the
  // weights take next.
  for (std::size_t p = 0; p < patterns_; ++p) {
    float* changes = stores_.dw + p * block;
    std::copy(changes, changes + block, blocked_w_.begin());
    to_blocks(blocked_w_.data(), changes, stores_.inputs, shares_);
  }
  to_blocks(run_stores_.weights.input_to_hidden().data(), blocked_w_.data(), stores_.inputs, shares_);
  adopted_ = true;
}

void FastSweep::publish() {
  if (!adopted_) return;
  const std::size_t block = stores_.inputs * stores_.hidden;
  from_blocks(blocked_w_.data(), run_stores_.weights.input_to_hidden().data(), stores_.inputs, shares_);
  for (std::size_t p = 0; p < patterns_; ++p) {
    float* changes = stores_.dw + p * block;
    std::copy(changes, changes + block, blocked_w_.begin());
    from_blocks(blocked_w_.data(), changes, stores_.inputs, shares_);
  }
  adopted_ = false;
}

void FastSweep::work(std::size_t thread) {
  team_ready_.wait(0, std::memory_order_acquire);
  for (;;) {
    barrier_->arrive_and_wait();
    if (stopping_) return;
    present_share(thread);
    barrier_->arrive_and_wait();
  }
}

void FastSweep::present_every_pattern() {
  adopt();
  if (!workers_.empty()) barrier_->arrive_and_wait();
  present_share(0);
  if (!workers_.empty()) barrier_->arrive_and_wait();
  logistic_results_ += patterns_ * (stores_.hidden + stores_.outputs);
}

void FastSweep::present_share(std::size_t thread) {
  Share& share = shares_[thread];
  const bool alone = shares_.size() == 1;
  double* scratch = share.scratch.data();
  double* deltas = scratch + (stores_.inputs > stores_.hidden ? stores_.inputs : stores_.hidden);
  for (std::size_t p = 0; p < patterns_; ++p) {
    const PhaseWork hidden{&stores_, p, share.hidden_begin, share.hidden_end, share.fallbacks, scratch,
                           share.output_begin, share.output_end, deltas};
    const PhaseWork outputs{&stores_, p, share.output_begin, share.output_end, share.fallbacks, scratch,
                            share.output_begin, share.output_end, deltas};
    kernels_.hidden_outputs(hidden);
    if (!alone) barrier_->arrive_and_wait();
    kernels_.output_errors(outputs);
    if (!alone) barrier_->arrive_and_wait();
    // Every thread takes the same decision from the same errors; one adds
    // the squares to sumerror in output order.
    if (thread == 0) add_squared_errors(p);
    if (!output_errors_are_numbers(p)) continue;
    // Both changes by the thread's own hidden neurons: the hidden deltas
    // read only the v this thread has just changed, and every thread forms
    // the output deltas it needs itself. The next pattern's hidden outputs
    // read only this thread's own w and u1.
    kernels_.change_output_layer(hidden);
    kernels_.change_hidden_layer(hidden);
  }
}

void FastSweep::add_squared_errors(std::size_t p) {
  const float* e = stores_.e + p * stores_.outputs;
  double& sumerror = run_stores_.state.sumerror;
  // The square is rounded to single precision before it is added.
  for (std::size_t j = 0; j < stores_.outputs; ++j) sumerror = sumerror + wide(stored(wide(e[j]) * wide(e[j])));
}

bool FastSweep::output_errors_are_numbers(std::size_t p) const {
  const float* e = stores_.e + p * stores_.outputs;
  double sum = 0.0;
  for (std::size_t j = 0; j < stores_.outputs; ++j) sum = sum + std::fabs(wide(e[j]));
  return !std::isnan(sum);
}

std::uint64_t FastSweep::logistic_fallbacks() const {
  std::uint64_t total = 0;
  for (const Share& share : shares_) total += share.fallbacks[0];
  return total;
}

std::uint64_t FastSweep::logistic_range_fallbacks() const {
  std::uint64_t total = 0;
  for (const Share& share : shares_) total += share.fallbacks[1];
  return total;
}

std::optional<std::size_t> scratch_bytes(network::NetworkShape shape) {
  std::size_t inputs = count_of(shape.inputs), hidden = count_of(shape.hidden);
  std::size_t doubles = scratch_doubles(inputs, hidden, count_of(shape.outputs));
  std::size_t room, weights, bytes;
  if (__builtin_mul_overflow(doubles, threads_for(shape, available_cores()) * sizeof(double), &room) ||
      __builtin_mul_overflow(inputs, hidden * sizeof(float), &weights) ||
      __builtin_add_overflow(room, weights, &bytes))
    return std::nullopt;
  return bytes;
}

}  // namespace quendar::fast_sweep
