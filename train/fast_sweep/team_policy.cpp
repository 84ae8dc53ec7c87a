#include "train/fast_sweep/team_policy.h"

#include <algorithm>
#include <limits>

namespace train::fast_sweep {
namespace {

// The share of every sweep's time that pays for trials.
constexpr double trial_share = 0.01;
// The budget saved up is at most this many sweeps of the settled size, so
// that a long quiet time pays for a few trials, not for many at once.
constexpr double most_saved_sweeps = 8.0;
// A median this much above the best one the settled size has had says
// that the machine is busier than it was: two slow sweeps of the last
// three, so that a single sweep held up once is no sign.
constexpr double slow_ratio = 1.3;
// A larger team must be this much faster to be kept: it pays for its
// resize, and a smaller team leaves the cores to others.
constexpr double larger_team_margin = 0.03;
// A trial ends at once on its first sweep (which pays for the resize) at
// this many times the settled median, and on a later sweep at this many.
constexpr double first_sweep_limit = 2.0;
constexpr double sweep_limit = 1.5;
// Sweeps a trial measures, and sweeps at the settled size between trials.
constexpr std::size_t sweeps_measured = 3;

}  // namespace

std::vector<std::size_t> team_ladder(std::size_t most, std::size_t units) {
  std::vector<std::size_t> ladder{1};
  if (most <= 1) return ladder;
  const std::size_t parts = units > 0 ? units : 1;
  // The largest range, in units, of a team of n.
  auto largest_range = [parts](std::size_t n) { return (parts + n - 1) / n; };
  for (std::size_t n = 1;;) {
    n += std::max<std::size_t>(1, n / 3);
    if (n >= most) break;
    // The smallest team with the same largest range.
    const std::size_t range = largest_range(n);
    const std::size_t smallest = (parts + range - 1) / range;
    if (smallest > ladder.back()) ladder.push_back(smallest);
  }
  ladder.push_back(most);
  return ladder;
}

double TeamPolicy::Rung::median() const {
  if (count == 0) return 0.0;
  if (count == 1) return recent[0];
  if (count == 2) return std::max(recent[0], recent[1]);
  const double a = recent[0], b = recent[1], c = recent[2];
  return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

TeamPolicy::TeamPolicy(std::vector<std::size_t> ladder, FreeCpus free_cpus)
    : ladder_(ladder.empty() ? std::vector<std::size_t>{1} : std::move(ladder)),
      free_cpus_(std::move(free_cpus)),
      rungs_(ladder_.size()),
      settled_(0),
      in_use_(0) {
  for (Rung& rung : rungs_) rung.best = std::numeric_limits<double>::infinity();
}

void TeamPolicy::record(double seconds) {
  // What a trial is measured against.
  const double settled_median = reference_;
  switch (phase_) {
    case Phase::starting:
      // The first sweep takes the stores into the sweep's layout and
      // starts the team: it says nothing of the machine.
      settle_at(settled_);
      return;
    case Phase::settled:
      rungs_[settled_].add(seconds);
      ++fresh_;
      budget_ = std::min(budget_ + trial_share * seconds, most_saved_sweeps * rungs_[settled_].median());
      after_settled_sweep();
      return;
    case Phase::warming:
      budget_ -= seconds - settled_median;
      if (seconds > first_sweep_limit * settled_median) {
        end_trial();
        return;
      }
      phase_ = Phase::trying;
      return;
    case Phase::trying: {
      budget_ -= seconds - settled_median;
      rungs_[in_use_].add(seconds);
      if (seconds > sweep_limit * settled_median) {
        end_trial();
        return;
      }
      if (++trial_sweeps_ < sweeps_measured) return;
      const double tried = rungs_[in_use_].median();
      const bool larger = in_use_ > settled_;
      const bool faster = larger ? tried < (1.0 - larger_team_margin) * settled_median : tried < settled_median;
      if (!faster) {
        end_trial();
        return;
      }
      // A smaller size that was faster than a slowed one: the larger one is
      // tried again once, in case the slowdown has passed.
      return_to_ = slow_trial_ ? settled_ : no_rung;
      settle_at(in_use_);
      fresh_ = sweeps_measured;
      stride_[0] = stride_[1] = 1;
      if (budget_ < 0.0) return;
      if (larger && settled_ + 1 < ladder_.size() && room_for(settled_ + 1)) start_trial(settled_ + 1, tried);
      if (!larger && settled_ > 0) start_trial(settled_ - 1, tried);
      return;
    }
    case Phase::returning:
      budget_ -= seconds - settled_median;
      settle_at(settled_);
      return;
  }
}

void TeamPolicy::settle_at(std::size_t rung) {
  settled_ = in_use_ = rung;
  phase_ = Phase::settled;
  fresh_ = 0;
  slow_trial_ = false;
}

void TeamPolicy::start_trial(std::size_t rung, double reference) {
  reference_ = reference;
  in_use_ = rung;
  phase_ = Phase::warming;
  trial_sweeps_ = 0;
}

void TeamPolicy::end_trial() {
  // After a slowdown, the slow settled size is as good as it gets now.
  if (slow_trial_) rungs_[settled_].best = std::max(rungs_[settled_].best, reference_);
  failed_reference_ = reference_;
  // The next trial in this direction goes a size further, past sizes no
  // faster than the settled one, and from the nearest again once it has
  // reached the end of the ladder. Trials go up until every larger size
  // has been tried, then down and up in turn.
  const bool up = in_use_ > settled_;
  const bool at_end = in_use_ == 0 || in_use_ + 1 == ladder_.size();
  std::size_t& stride = stride_[up ? 1 : 0];
  stride = at_end ? 1 : stride + 1;
  up_next_ = !up || !at_end;
  in_use_ = settled_;
  phase_ = Phase::returning;
  slow_trial_ = false;
}

// The largest rung of at most `size` threads (the first where none is),
// and below the settled one.
std::size_t TeamPolicy::rung_below(std::size_t size) const {
  std::size_t rung = 0;
  while (rung + 1 < settled_ && ladder_[rung + 1] <= size) ++rung;
  return rung;
}

void TeamPolicy::after_settled_sweep() {
  // Two new sweeps of the last three make a median that says whether the
  // machine has changed; three say what the settled size takes now.
  if (ladder_.size() == 1 || fresh_ < sweeps_measured - 1) return;
  Rung& rung = rungs_[settled_];
  const double median = rung.median();
  rung.best = std::min(rung.best, median);
  // A machine that has become much quieter since the last trial failed, as
  // quiet as the settled size has seen it, owes nothing for the trials of
  // the busy one.
  if (budget_ < 0.0 && slow_ratio * median < failed_reference_ && median < (1.0 + larger_team_margin) * rung.best) {
    budget_ = 0.0;
    failed_reference_ = median;
  }
  if (settled_ > 0 && median > slow_ratio * rung.best && budget_ >= -most_saved_sweeps * median) {
    // The share of the team the slowdown leaves.
    slow_trial_ = true;
    start_trial(rung_below(static_cast<std::size_t>(static_cast<double>(ladder_[settled_]) * rung.best / median)),
                median);
    return;
  }
  if (fresh_ < sweeps_measured) return;
  if (return_to_ != no_rung) {
    const std::size_t back = return_to_;
    return_to_ = no_rung;
    if (room_for(back)) {
      start_trial(back, median);
      return;
    }
  }
  if (budget_ < 0.0) return;
  const bool up = settled_ == 0 || (up_next_ && settled_ + 1 < ladder_.size());
  const std::size_t last = ladder_.size() - 1;
  const std::size_t down = settled_ - std::min(stride_[0], settled_);
  std::size_t next = up ? std::min(settled_ + stride_[1], last) : down;
  if (up && !room_for(next)) {
    // A smaller team instead, or the count again once three more sweeps
    // have been measured.
    if (settled_ == 0) {
      fresh_ = 0;
      return;
    }
    next = down;
  }
  start_trial(next, median);
}

bool TeamPolicy::room_for(std::size_t rung) const {
  return !free_cpus_ || free_cpus_(ladder_[settled_]) >= ladder_[rung];
}

}  // namespace train::fast_sweep
