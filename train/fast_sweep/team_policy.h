#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace train::fast_sweep {

// The sizes of team worth trying for a hidden layer of `units` units on at
// most `most` threads, ascending from 1 to `most`: each about a third
// larger than the one before, and each the smallest size whose largest
// range has as few units as it has (a pattern costs its slowest thread, so
// a larger team with the same largest range gains only bandwidth). The
// largest size is always among them.
std::vector<std::size_t> team_ladder(std::size_t most, std::size_t units);

// Chooses the size of the team from sweep to sweep, from the times the
// sweeps take, and before it tries a larger team, from the CPUs of the
// process that the rest of the machine leaves free; both are given to it,
// so that a test can feed it recorded times and counts.
//
// It starts with one thread, which measures what a sweep costs, settles on
// one size of the ladder, and tries another from time to time: larger ones
// until every larger size has been tried, then smaller and larger in turn,
// each a size further than the last one in its direction that was no
// faster (so that sizes no faster than their neighbours hide no faster one
// beyond them). Once the sweeps at the settled size have become
// much slower than they were (the median of the last three against the best
// median it has had), members of the team are kept waiting: it tries at once
// the size that keeps the share of the team that the slowdown says is left.
// A trial is a first sweep that pays for the resize, then three sweeps whose
// median is compared with the median of the settled size's last three; a
// sweep that is far slower ends it at once. A size that a slowdown gave up
// is tried once more three sweeps later, whatever the budget: a slowdown of
// a sweep or two passes, and a busy machine ends that trial at its first
// sweep. A larger team is kept only when it is faster by a margin, a smaller
// one whenever it is faster, and a trial that pays goes on to the next size
// in the same direction.
//
// Trials are paid for from a budget that every sweep adds a hundredth of
// its time to: a trial costs what its sweeps took beyond the settled
// size's median (a faster trial adds to the budget), and a trial starts
// only when the budget is not negative (after a slowdown, when it is not
// far below). So on a steady machine trials and resizes together take
// about a hundredth of the time, whatever the length of a sweep. A trial on
// a busy machine can cost many sweeps; once the settled size's sweeps have
// become much faster than when the last trial failed, the machine has
// become quieter, and what that trial cost is forgiven.
//
// A larger team is tried only when the CPUs the process may run on have
// one for each of its threads that no other thread wants: on CPUs with more
// threads that want to run than there are CPUs, the team's members would
// wait for cores at every barrier, and one such sweep can take as long as
// fifty of the settled size's. Work on CPUs the process may not use does
// not count. The count is taken only when a larger team is due; where it
// forbids one, a smaller one is tried instead, or with one thread settled,
// the count is taken again three sweeps later.
class TeamPolicy {
 public:
  // The process's CPUs that no thread takes but the `settled` ones of the
  // team: the most threads a team can have without waiting for a core.
  using FreeCpus = std::function<std::size_t(std::size_t settled)>;

  // `ladder`: ascending sizes, from 1. Without `free_cpus`, every larger
  // team may be tried.
  explicit TeamPolicy(std::vector<std::size_t> ladder, FreeCpus free_cpus = {});

  // The size for the next sweep.
  std::size_t team() const { return ladder_[in_use_]; }
  // The settled size: the one the trials are measured against.
  std::size_t settled_team() const { return ladder_[settled_]; }

  // The time of the sweep just made by team() threads, from the decision
  // before it to the one after it: a resize is in the time of the first
  // sweep of the new size.
  void record(double seconds);

 private:
  enum class Phase { starting, settled, warming, trying, returning };
  // The last three times of a size, and its best median so far.
  struct Rung {
    double recent[3] = {0.0, 0.0, 0.0};
    std::size_t count = 0;
    double best = 0.0;
    void add(double seconds) { recent[count++ % 3] = seconds; }
    double median() const;
  };

  void settle_at(std::size_t rung);
  void start_trial(std::size_t rung, double reference);
  void end_trial();
  std::size_t rung_below(std::size_t size) const;
  void after_settled_sweep();
  // Whether the machine has room for a team of the rung's size.
  bool room_for(std::size_t rung) const;

  std::vector<std::size_t> ladder_;
  FreeCpus free_cpus_;
  std::vector<Rung> rungs_;
  std::size_t settled_;
  std::size_t in_use_;
  Phase phase_ = Phase::starting;
  // Sweeps at the settled size since it was settled or returned to.
  std::size_t fresh_ = 0;
  // Sweeps of the trial under way that have been measured.
  std::size_t trial_sweeps_ = 0;
  // The next trial of a steady machine goes up (else down), and how many
  // sizes away a trial goes down ([0]) and up ([1]).
  bool up_next_ = true;
  std::size_t stride_[2] = {1, 1};
  // The trial under way started because the settled size had become slow.
  bool slow_trial_ = false;
  // The size that had become slow when the settled one took its place,
  // tried again once three sweeps later, whatever the budget.
  static constexpr std::size_t no_rung = static_cast<std::size_t>(-1);
  std::size_t return_to_ = no_rung;
  double budget_ = 0.0;
  // The settled size's median that the trial under way is measured against,
  // and the one the last trial that failed was.
  double reference_ = 0.0;
  double failed_reference_ = 0.0;
};

}  // namespace train::fast_sweep
