#include "train/fast_sweep/fast_sweep.h"

#include <algorithm>
#include <bit>
#include <system_error>

#include "network/layer_outputs.h"
#include "train/delta_rule.h"
#include "train/fast_sweep/block_layout.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/team_size.h"
#include "train/training_stores.h"

namespace train::fast_sweep {

namespace {

// Threads share the hidden layer in ranges of whole tiles: a cache line of
// singles, so that no two threads write one line of a store whose rows
// start on lines (v, h, d1, the weights and their changes), and so that
// every team's ranges are whole tiles of the previous changes.
constexpr std::size_t range_unit = tile_neurons;
// Threads share the output layer in ranges of this many output neurons: up
// to eight working sums of one thread run side by side at the pace of one
// chain, while sixteen wait on the conversions between single and double
// precision (a 256-term sum of sixteen rows took twice as long as one of
// eight). Two threads may then write one cache line of a pattern's outputs,
// errors or output deltas: a few values, once a pattern.
constexpr std::size_t output_range_unit = 8;

std::size_t count_of(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// A thread's room: one layer's values widened, then the output deltas widened.
std::size_t scratch_doubles(std::size_t inputs, std::size_t hidden, std::size_t outputs) {
  return (inputs > hidden ? inputs : hidden) + outputs;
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

// The input-to-hidden tables (the weights and their previous changes) and
// the hidden-to-output one (the previous changes of v), as the run's stores
// lay them out.
TableLayout input_table(const SweepStores& stores) { return {stores.hidden, stores.inputs, stores.inputs, 1}; }
TableLayout output_table(const SweepStores& stores) { return {stores.hidden, stores.outputs, 1, stores.hidden}; }

// The tiles of the previous changes, the same for every team.
Blocking change_tiles(const SweepStores& stores) {
  return {stores.tile, (stores.hidden + stores.tile - 1) / stores.tile};
}

// The weights' blocks for a team of `team` threads.
Blocking team_blocks(std::size_t team) { return {range_unit, team}; }

// The most threads a sweep's options can ask for: the largest of the sizes
// given, or the threads given, or as many as the network and the CPUs the
// process can use allow.
std::size_t wanted_threads(const std::vector<std::size_t>& team_sizes, std::size_t threads,
                           network::NetworkShape shape) {
  if (!team_sizes.empty()) return std::max<std::size_t>(1, *std::max_element(team_sizes.begin(), team_sizes.end()));
  return threads > 0 ? threads : threads_for(shape, usable_cpus());
}

}  // namespace

SweepOptions options_for_threads_setting(std::size_t threads, network::NetworkShape shape) {
  SweepOptions options;
  if (threads > 0) options.threads = fixed_team(threads, shape, available_cores());
  return options;
}

FastSweep::FastSweep(TrainingStores& stores, double eta, double alpha, SweepOptions options)
    : run_stores_(stores),
      patterns_(stores.patterns.patterns()),
      kernels_(kernels_for(options.instruction_set)),
      instruction_set_(options.instruction_set),
      team_sizes_(std::move(options.team_sizes)) {
  network::WeightSet& weights = stores.weights;
  TrainingState& state = stores.state;
  PreviousChanges& changes = stores.previous_changes;
  stores_ = SweepStores{weights.inputs(),
                        weights.hidden(),
                        weights.outputs(),
                        weights.hidden() > 0 ? weights.hidden() : 1,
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
  const network::NetworkShape shape{static_cast<std::int32_t>(stores_.inputs),
                                    static_cast<std::int32_t>(stores_.hidden),
                                    static_cast<std::int32_t>(stores_.outputs)};
  const bool adapts = team_sizes_.empty() && options.threads == 0;
  const std::size_t wanted = wanted_threads(team_sizes_, options.threads, shape);
  // Workers wait out of the team until the first sweep: one that fails to
  // start leaves a smaller team, never an error.
  barrier_ = std::make_unique<PhaseBarrier>(wanted, 1, available_cores());
  for (std::size_t thread = 1; thread < wanted; ++thread) {
    try {
      workers_.emplace_back([this, thread] { work(thread); });
    } catch (const std::system_error&) {
      break;
    }
  }
  const std::size_t most = workers_.size() + 1;
  // A team's ranges are whole tiles; one thread's is the whole layer.
  if (most > 1) stores_.tile = range_unit;
  shares_.resize(most);
  for (Share& share : shares_)
    share.scratch.assign(scratch_doubles(stores_.inputs, stores_.hidden, stores_.outputs), 0.0);
  room_.assign(room_floats(stores_.inputs, stores_.hidden, stores_.outputs), 0.0f);
  stores_.w = room_.data();
  if (adapts && most > 1) {
    load_.emplace("/", affinity_cpus(), usable_cpus());
    policy_.emplace(team_ladder(most, (stores_.hidden + range_unit - 1) / range_unit), [this](std::size_t settled) {
      return load_->free_cpus(settled, std::chrono::steady_clock::now());
    });
  }
  // The first sweep's team, laid out before the sweep takes the weights in.
  const std::size_t first = policy_               ? policy_->team()
                            : team_sizes_.empty() ? most
                                                  : std::clamp<std::size_t>(team_sizes_.front(), 1, most);
  lay_out_team(first);
}

FastSweep::~FastSweep() {
  if (!workers_.empty()) {
    // The team waiting at the start of a sweep is released into none, and
    // the threads out of it are woken to end.
    stopping_.store(true, std::memory_order_seq_cst);
    barrier_->arrive_and_resize(1);
    joining_.fetch_add(1, std::memory_order_seq_cst);
    joining_.notify_all();
    for (std::thread& worker : workers_) worker.join();
  }
  publish();
}

void FastSweep::lay_out_team(std::size_t team) {
  team_ = team;
  for (std::size_t thread = 0; thread < team; ++thread) {
    Share& share = shares_[thread];
    const Range hidden = part_of(stores_.hidden, range_unit, team, thread);
    const Range outputs = part_of(stores_.outputs, output_range_unit, team, thread);
    share.hidden_begin = hidden.begin;
    share.hidden_end = hidden.end;
    share.output_begin = outputs.begin;
    share.output_end = outputs.end;
  }
}

void FastSweep::adopt() {
  if (adopted_) return;
  const Blocking by_tiles = change_tiles(stores_);
  const TableLayout by_input = input_table(stores_), by_output = output_table(stores_);
  // Each pattern's previous changes rearranged through the room that the
  // weights take last; changes that are all +0, as a run's are before its
  // first sweep, are the same in every layout.
  for (std::size_t p = 0; p < patterns_; ++p) {
    float* dw = stores_.dw + p * stores_.hidden * stores_.inputs;
    if (!all_positive_zeros(dw, stores_.hidden * stores_.inputs)) {
      std::copy(dw, dw + stores_.hidden * stores_.inputs, room_.begin());
      to_blocks(room_.data(), dw, by_input, by_tiles);
    }
    float* dv = stores_.dv + p * stores_.hidden * stores_.outputs;
    if (!all_positive_zeros(dv, stores_.hidden * stores_.outputs)) {
      std::copy(dv, dv + stores_.hidden * stores_.outputs, room_.begin());
      to_blocks(room_.data(), dv, by_output, by_tiles);
    }
  }
  to_blocks(run_stores_.weights.input_to_hidden().data(), room_.data(), by_input, team_blocks(team_));
  adopted_ = true;
}

void FastSweep::publish() {
  if (!adopted_) return;
  const Blocking by_tiles = change_tiles(stores_);
  const TableLayout by_input = input_table(stores_), by_output = output_table(stores_);
  from_blocks(room_.data(), run_stores_.weights.input_to_hidden().data(), by_input, team_blocks(team_));
  for (std::size_t p = 0; p < patterns_; ++p) {
    float* dw = stores_.dw + p * stores_.hidden * stores_.inputs;
    std::copy(dw, dw + stores_.hidden * stores_.inputs, room_.begin());
    from_blocks(room_.data(), dw, by_input, by_tiles);
    float* dv = stores_.dv + p * stores_.hidden * stores_.outputs;
    std::copy(dv, dv + stores_.hidden * stores_.outputs, room_.begin());
    from_blocks(room_.data(), dv, by_output, by_tiles);
  }
  adopted_ = false;
}

void FastSweep::publish_weights() {
  if (!adopted_) return;
  from_blocks(room_.data(), run_stores_.weights.input_to_hidden().data(), input_table(stores_), team_blocks(team_));
}

std::size_t FastSweep::team_for_next_sweep() {
  const std::size_t sweep = sweeps_++;
  const std::size_t most = shares_.size();
  if (!team_sizes_.empty())
    return std::clamp<std::size_t>(team_sizes_[std::min(sweep, team_sizes_.size() - 1)], 1, most);
  if (!policy_) return most;
  // The time from one decision to the next: the sweep, its resize if it
  // had one, and the loop's own work between sweeps.
  const auto now = std::chrono::steady_clock::now();
  load_->note(now);
  if (sweep > 0) policy_->record(std::chrono::duration<double>(now - last_decision_).count());
  last_decision_ = now;
  return policy_->team();
}

void FastSweep::start_sweep(std::size_t team) {
  if (workers_.empty()) return;
  const std::size_t present = barrier_->parties_now();
  // The team of the last sweep waits at this one's start; those that stay
  // go on, those left out wait out of the team, and those that join are
  // woken once the release has named them.
  barrier_->arrive_and_resize(team);
  if (team > present) {
    joining_.fetch_add(1, std::memory_order_seq_cst);
    joining_.notify_all();
  }
}

std::size_t FastSweep::present_every_pattern(const std::atomic<bool>& stop) {
  const std::size_t team = team_for_next_sweep();
  if (!adopted_) {
    lay_out_team(team);
    adopt();
  } else if (team != team_) {
    // Only the weights follow the team's ranges; the previous changes lie
    // in tiles that every team shares.
    reblock(room_.data(), run_stores_.weights.input_to_hidden().data(), input_table(stores_), team_blocks(team_),
            team_blocks(team));
    lay_out_team(team);
    ++resizes_;
  }
  stop_ = &stop;
  start_sweep(team);
  const std::size_t completed = present_share(0);
  if (!workers_.empty()) barrier_->arrive_and_wait(0);
  stop_ = &no_stop;
  logistic_results_ += completed * (stores_.hidden + stores_.outputs);
  return completed;
}

void FastSweep::work(std::size_t thread) {
  while (wait_to_join(thread)) {
    // In the team from this sweep on, until the start of a sweep whose team
    // leaves it out.
    for (;;) {
      present_share(thread);
      barrier_->arrive_and_wait(thread);
      const std::size_t team = barrier_->arrive_and_wait(thread);
      if (stopping_.load(std::memory_order_acquire)) return;
      if (thread >= team) break;
    }
  }
}

bool FastSweep::wait_to_join(std::size_t thread) {
  for (;;) {
    const std::uint32_t seen = joining_.load(std::memory_order_seq_cst);
    if (stopping_.load(std::memory_order_seq_cst)) return false;
    if (thread < barrier_->parties_now()) return true;
    joining_.wait(seen, std::memory_order_seq_cst);
  }
}

std::size_t FastSweep::present_share(std::size_t thread) {
  Share& share = shares_[thread];
  const bool alone = team_ == 1;
  // The small network's kernels take the whole layer as one tile.
  const bool small_hidden = alone && stores_.hidden >= 1 && stores_.hidden <= network::small_network_hidden &&
                            stores_.tile >= stores_.hidden && stores_.outputs >= 1;
  const bool small_pattern =
      small_hidden && kernels_.small_network_pattern != nullptr && stores_.outputs <= network::small_network_outputs;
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
    const PhaseWork hidden{&stores_,        p,       share.hidden_begin, share.hidden_end,
                           share.fallbacks, scratch, share.output_begin, share.output_end,
                           deltas};
    const PhaseWork outputs{&stores_,        p,       share.output_begin, share.output_end,
                            share.fallbacks, scratch, share.output_begin, share.output_end,
                            deltas};
    if (small_pattern) {
      kernels_.small_network_pattern(hidden, run_stores_.state.sumerror);
      continue;
    }
    kernels_.hidden_outputs(hidden);
    if (!alone) {
      barrier_->arrive_and_wait(thread);
      if (stop_at_pattern_) return p;
    }
    kernels_.output_errors(outputs);
    if (!alone) barrier_->arrive_and_wait(thread);
    // Every thread takes the same decision from the same errors; one adds
    // the squares to sumerror in output order.
    if (thread == 0) add_squared_errors(p);
    if (!output_errors_are_numbers(output_errors(p))) continue;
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
  double& sumerror = run_stores_.state.sumerror;
  for (float error : output_errors(p)) sumerror = sumerror + squared_error(error);
}

std::span<const float> FastSweep::output_errors(std::size_t p) const {
  return {stores_.e + p * stores_.outputs, stores_.outputs};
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

}  // namespace train::fast_sweep
