#include "train/fast_sweep/fast_sweep.h"

#include <sched.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <system_error>

#include "network/layer_outputs.h"
#include "network/precision.h"
#include "train/training_stores.h"

namespace quendar::fast_sweep {

using network::stored;
using network::wide;

namespace {

// Weights of a pattern per thread below which another thread costs more in
// synchronisation than it saves: a pattern of fewer than twice as many
// stays on one thread.
constexpr std::size_t weights_per_thread = 6144;
// Threads share the hidden layer in ranges of this many neurons: a cache
// line of singles, so that no two threads write one line of a store whose
// rows start on lines (v, h, d1, the weights and their changes).
constexpr std::size_t range_unit = 16;
// Threads share the output layer in ranges of this many output neurons: up
// to eight working sums of one thread run side by side at the pace of one
// chain, while sixteen wait on the conversions between single and double
// precision (a 256-term sum of sixteen rows took twice as long as one of
// eight). Two threads may then write one cache line of a pattern's outputs,
// errors or output deltas: a few values, once a pattern.
constexpr std::size_t output_range_unit = 8;

std::size_t count_of(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// Range `thread` of `threads` over n neurons, in whole units: the units
// dealt out evenly, the first threads taking one more where they do not
// divide, so that every thread of a team has neurons while there are
// units enough.
void split(std::size_t n, std::size_t unit, std::size_t threads, std::size_t thread, std::size_t& begin,
           std::size_t& end) {
  const std::size_t units = (n + unit - 1) / unit;
  const std::size_t each = units / threads, extra = units % threads;
  const std::size_t first = thread * each + (thread < extra ? thread : extra);
  const std::size_t last = first + each + (thread < extra ? 1 : 0);
  begin = first * unit < n ? first * unit : n;
  end = last * unit < n ? last * unit : n;
}

// A thread's room: one layer's values widened, then the output deltas widened.
std::size_t scratch_doubles(std::size_t inputs, std::size_t hidden, std::size_t outputs) {
  return (inputs > hidden ? inputs : hidden) + outputs;
}

// A table of a value for each hidden neuron k and each m of `others` (the
// inputs, or the output neurons): in its usual layout at k * k_step +
// m * m_step; in the sweep's, in the blocks of the team's hidden ranges,
// the block of [b, e) from b * others on, one row per m of e - b values.
struct TableLayout {
  std::size_t others;
  std::size_t k_step;
  std::size_t m_step;
};

// Both directions go by tiles of 32 by 32 values, so that the lines a tile
// reads and writes stay in the first-level cache however far apart the rows
// of the other layout lie.
constexpr std::size_t tile = 32;

template <typename Share, typename Move>
void by_tiles(TableLayout table, const std::vector<Share>& shares, Move move) {
  for (const Share& share : shares) {
    const std::size_t n = share.hidden_end - share.hidden_begin;
    for (std::size_t m0 = 0; m0 < table.others; m0 += tile)
      for (std::size_t k0 = 0; k0 < n; k0 += tile)
        for (std::size_t m = m0; m < m0 + tile && m < table.others; ++m)
          for (std::size_t k = k0; k < k0 + tile && k < n; ++k)
            move(share.hidden_begin * table.others + m * n + k,
                 (share.hidden_begin + k) * table.k_step + m * table.m_step);
  }
}

template <typename Share>
void to_blocks(const float* usual, float* blocks, TableLayout table, const std::vector<Share>& shares) {
  by_tiles(table, shares, [&](std::size_t at_block, std::size_t at_usual) { blocks[at_block] = usual[at_usual]; });
}

template <typename Share>
void from_blocks(const float* blocks, float* usual, TableLayout table, const std::vector<Share>& shares) {
  by_tiles(table, shares, [&](std::size_t at_block, std::size_t at_usual) { usual[at_usual] = blocks[at_block]; });
}

// Whether every one of n values has the bits of +0.
bool all_positive_zeros(const float* values, std::size_t n) {
  return std::all_of(values, values + n, [](float value) { return std::bit_cast<std::uint32_t>(value) == 0; });
}

// The room that holds the input-to-hidden weights while the sweep holds
// them, and one pattern's previous changes while they are rearranged.
std::size_t room_floats(std::size_t inputs, std::size_t hidden, std::size_t outputs) {
  return (inputs > outputs ? inputs : outputs) * hidden;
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
  if (weights / weights_per_thread < 2) return 1;
  // Once a pattern pays for a team, a thread for each unit of the hidden
  // layer up to the cores: a pattern costs its slowest thread, and the
  // fewer neurons the others have, the more of the memory's bandwidth is
  // left to it (256-256-32: 52.9k presentations a second on 15 threads
  // against 44.0k on 8; 128-128-10: 112k on 8 against 62k on 2).
  std::size_t threads = (hidden + range_unit - 1) / range_unit;
  return threads < cores ? threads : cores;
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
                        alpha,
                        network::can_prefetch_for_writing()};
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
    split(stores_.hidden, range_unit, team, thread, share.hidden_begin, share.hidden_end);
    split(stores_.outputs, output_range_unit, team, thread, share.output_begin, share.output_end);
    share.scratch.assign(scratch_doubles(stores_.inputs, stores_.hidden, stores_.outputs), 0.0);
  }
  room_.assign(room_floats(stores_.inputs, stores_.hidden, stores_.outputs), 0.0f);
  stores_.w = room_.data();
  team_ready_.store(1, std::memory_order_release);
  team_ready_.notify_all();
}

FastSweep::~FastSweep() {
  if (!workers_.empty()) {
    stopping_ = true;
    barrier_->arrive_and_wait(0);
    for (std::thread& worker : workers_) worker.join();
  }
  publish();
}

void FastSweep::adopt() {
  if (adopted_) return;
  const TableLayout by_input{stores_.inputs, stores_.inputs, 1}, by_output{stores_.outputs, 1, stores_.hidden};
  // Each pattern's previous changes rearranged through the room that the
  // weights take last; changes that are all +0, as a run's are before its
  // first sweep, are the same in every layout.
  for (std::size_t p = 0; p < patterns_; ++p) {
    float* dw = stores_.dw + p * stores_.hidden * stores_.inputs;
    if (!all_positive_zeros(dw, stores_.hidden * stores_.inputs)) {
      std::copy(dw, dw + stores_.hidden * stores_.inputs, room_.begin());
      to_blocks(room_.data(), dw, by_input, shares_);
    }
    float* dv = stores_.dv + p * stores_.hidden * stores_.outputs;
    if (!all_positive_zeros(dv, stores_.hidden * stores_.outputs)) {
      std::copy(dv, dv + stores_.hidden * stores_.outputs, room_.begin());
      to_blocks(room_.data(), dv, by_output, shares_);
    }
  }
  to_blocks(run_stores_.weights.input_to_hidden().data(), room_.data(), by_input, shares_);
  adopted_ = true;
}

void FastSweep::publish_weights() {
  if (!adopted_) return;
  const TableLayout by_input{stores_.inputs, stores_.inputs, 1};
  from_blocks(room_.data(), run_stores_.weights.input_to_hidden().data(), by_input, shares_);
}

void FastSweep::publish() {
  if (!adopted_) return;
  const TableLayout by_input{stores_.inputs, stores_.inputs, 1}, by_output{stores_.outputs, 1, stores_.hidden};
  from_blocks(room_.data(), run_stores_.weights.input_to_hidden().data(), by_input, shares_);
  for (std::size_t p = 0; p < patterns_; ++p) {
    float* dw = stores_.dw + p * stores_.hidden * stores_.inputs;
    std::copy(dw, dw + stores_.hidden * stores_.inputs, room_.begin());
    from_blocks(room_.data(), dw, by_input, shares_);
    float* dv = stores_.dv + p * stores_.hidden * stores_.outputs;
    std::copy(dv, dv + stores_.hidden * stores_.outputs, room_.begin());
    from_blocks(room_.data(), dv, by_output, shares_);
  }
  adopted_ = false;
}

void FastSweep::work(std::size_t thread) {
  team_ready_.wait(0, std::memory_order_acquire);
  for (;;) {
    barrier_->arrive_and_wait(thread);
    if (stopping_) return;
    present_share(thread);
    barrier_->arrive_and_wait(thread);
  }
}

std::size_t FastSweep::present_every_pattern(const std::atomic<bool>& stop) {
  adopt();
  stop_ = &stop;
  if (!workers_.empty()) barrier_->arrive_and_wait(0);
  const std::size_t completed = present_share(0);
  if (!workers_.empty()) barrier_->arrive_and_wait(0);
  stop_ = &no_stop;
  logistic_results_ += completed * (stores_.hidden + stores_.outputs);
  return completed;
}

std::size_t FastSweep::present_share(std::size_t thread) {
  Share& share = shares_[thread];
  const bool alone = shares_.size() == 1;
  const bool small_hidden = alone && stores_.hidden >= 1 && stores_.hidden <= network::small_network_hidden &&
                            stores_.outputs >= 1;
  const bool small_outputs = small_hidden && kernels_.small_network_outputs != nullptr &&
                             stores_.outputs <= network::small_network_outputs;
  const bool small_changes = small_hidden && kernels_.small_network_changes != nullptr;
  double* scratch = share.scratch.data();
  double* deltas = scratch + (stores_.inputs > stores_.hidden ? stores_.inputs : stores_.hidden);
  for (std::size_t p = 0; p < patterns_; ++p) {
    // A thread alone takes the stop here. In a team thread 0 reads the
    // request once, and every thread takes its answer after the barrier
    // that follows the hidden outputs, which change no weight: so the whole
    // team stops at the same boundary.
    if (alone) {
      if (stop_->load(std::memory_order_relaxed)) return p;
    } else if (thread == 0) {
      stop_at_pattern_ = stop_->load(std::memory_order_relaxed);
    }
    const PhaseWork hidden{&stores_, p, share.hidden_begin, share.hidden_end, share.fallbacks, scratch,
                           share.output_begin, share.output_end, deltas};
    const PhaseWork outputs{&stores_, p, share.output_begin, share.output_end, share.fallbacks, scratch,
                            share.output_begin, share.output_end, deltas};
    if (small_outputs) {
      kernels_.small_network_outputs(hidden);
    } else {
      kernels_.hidden_outputs(hidden);
      if (!alone) {
        barrier_->arrive_and_wait(thread);
        if (stop_at_pattern_) return p;
      }
      kernels_.output_errors(outputs);
      if (!alone) barrier_->arrive_and_wait(thread);
    }
    // Every thread takes the same decision from the same errors; one adds
    // the squares to sumerror in output order.
    if (thread == 0) add_squared_errors(p);
    if (!output_errors_are_numbers(p)) continue;
    if (small_changes) {
      kernels_.small_network_changes(hidden);
    } else {
      // Both changes by the thread's own hidden neurons: the hidden deltas
      // read only the v this thread has just changed, and every thread
      // forms the output deltas it needs itself. The next pattern's hidden
      // outputs read only this thread's own w and u1.
      kernels_.change_output_layer(hidden);
      kernels_.change_hidden_layer(hidden);
    }
  }
  return patterns_;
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

std::uint64_t FastSweep::logistic_not_a_number_fallbacks() const {
  std::uint64_t total = 0;
  for (const Share& share : shares_) total += share.fallbacks[1];
  return total;
}

std::optional<std::size_t> scratch_bytes(network::NetworkShape shape) {
  std::size_t inputs = count_of(shape.inputs), hidden = count_of(shape.hidden), outputs = count_of(shape.outputs);
  std::size_t doubles = scratch_doubles(inputs, hidden, outputs);
  std::size_t scratch, room, bytes;
  if (__builtin_mul_overflow(doubles, threads_for(shape, available_cores()) * sizeof(double), &scratch) ||
      __builtin_mul_overflow(room_floats(inputs, hidden, outputs), sizeof(float), &room) ||
      __builtin_add_overflow(scratch, room, &bytes))
    return std::nullopt;
  return bytes;
}

}  // namespace quendar::fast_sweep
