// The policy that sizes the fast sweep's team, fed with sweep times that
// were recorded on this project's machine (15 cores, S4: 200 patterns of
// 256-256-32) under a known number of busy threads, never with the clock:
// each size's recorded sweeps are replayed in turn, whatever the policy
// chooses. Asserted: the sizes it settles on, how soon, how often it tries
// others, and what that costs against the best fixed size; and on series
// made up to show one rule each.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "counting_machine.h"
#include "recorded_sweep_times.h"
#include "train/fast_sweep/machine_probes.h"
#include "train/fast_sweep/team_policy.h"

namespace {

using train::fast_sweep::AffinityLoad;
using train::fast_sweep::team_ladder;
using train::fast_sweep::TeamPolicy;
using train_test::RecordedTimes;

const std::vector<std::size_t> s4_ladder{1, 2, 3, 4, 6, 8, 15};

// The recorded times of each size, replayed in turn; `scale` stretches
// them all alike.
class Machine {
 public:
  explicit Machine(const RecordedTimes& recorded, double scale = 1.0) : recorded_(recorded), scale_(scale) {}
  double sweep(std::size_t team) {
    const std::vector<double>& times = recorded_.at(team);
    return scale_ * times[next_[team]++ % times.size()] / 1000.0;
  }
  // What a sweep of a size takes on the whole: the mean of its recorded
  // times, which a fixed team of that size replays in turn.
  double mean_of(std::size_t team) const {
    const std::vector<double>& times = recorded_.at(team);
    double sum = 0.0;
    for (double time : times) sum += time;
    return scale_ * sum / static_cast<double>(times.size()) / 1000.0;
  }
  // The size that takes the least on the whole.
  std::size_t fastest() const {
    std::size_t best = recorded_.begin()->first;
    for (const auto& entry : recorded_)
      if (mean_of(entry.first) < mean_of(best)) best = entry.first;
    return best;
  }

 private:
  const RecordedTimes& recorded_;
  double scale_;
  std::map<std::size_t, std::size_t> next_;
};

// What a stretch of sweeps did: the size of each sweep, the settled size
// after each, and the time of each.
struct Stretch {
  std::vector<std::size_t> teams, settled;
  std::vector<double> times;

  double seconds(std::size_t from = 0) const {
    double sum = 0.0;
    for (std::size_t n = from; n < times.size(); ++n) sum += times[n];
    return sum;
  }
  // Sweeps from `from` on made by a team of `team` threads, or of more.
  std::size_t sweeps_at(std::size_t team, std::size_t from = 0) const {
    return static_cast<std::size_t>(std::count(teams.begin() + static_cast<long>(from), teams.end(), team));
  }
  std::size_t sweeps_above(std::size_t team, std::size_t from = 0) const {
    return static_cast<std::size_t>(std::count_if(teams.begin() + static_cast<long>(from), teams.end(),
                                                  [team](std::size_t t) { return t > team; }));
  }
  // The first sweep from which the settled size is `team` for good.
  std::size_t settled_for_good_at(std::size_t team) const {
    std::size_t at = settled.size();
    while (at > 0 && settled[at - 1] == team) --at;
    return at;
  }
  // How often the settled size changed from sweep `from` on.
  std::size_t changes_of_mind(std::size_t from) const {
    std::size_t changes = 0;
    for (std::size_t n = from + 1; n < settled.size(); ++n) changes += settled[n] != settled[n - 1] ? 1 : 0;
    return changes;
  }
};

Stretch replay(TeamPolicy& policy, Machine& machine, std::size_t sweeps) {
  Stretch stretch;
  for (std::size_t n = 0; n < sweeps; ++n) {
    const std::size_t team = policy.team();
    const double seconds = machine.sweep(team);
    policy.record(seconds);
    stretch.teams.push_back(team);
    stretch.settled.push_back(policy.settled_team());
    stretch.times.push_back(seconds);
  }
  return stretch;
}

TEST(TeamLadder, SizesWorthTrying) {
  struct Case {
    std::size_t most, units;
    std::vector<std::size_t> ladder;
  };
  const Case cases[] = {
      // S4: 16 units; 5 threads have a largest range of 4 units, as 4 do.
      {15, 16, {1, 2, 3, 4, 6, 8, 15}},
      // S5: 64 units.
      {15, 64, {1, 2, 3, 4, 5, 6, 8, 10, 13, 15}},
      {8, 8, {1, 2, 3, 4, 8}},
      {2, 2, {1, 2}},
      {3, 3, {1, 2, 3}},
      {1, 16, {1}},
      {0, 16, {1}},
      {64, 64, {1, 2, 3, 4, 5, 6, 8, 10, 13, 16, 22, 32, 64}},
  };
  for (const Case& c : cases) EXPECT_EQ(team_ladder(c.most, c.units), c.ladder) << c.most << " on " << c.units;
}

// A quiet machine: the fastest team, found within a few dozen sweeps and
// never given up, tried against others now and then for about a hundredth
// of the time; whatever the length of a sweep.
TEST(TeamPolicy, QuietMachineSettlesOnTheFastestTeam) {
  for (double scale : {1.0, 1e-3, 1e3}) {
    TeamPolicy policy(s4_ladder);
    Machine machine(train_test::s4_quiet, scale);
    const std::size_t fastest = machine.fastest();
    ASSERT_EQ(fastest, 8u);
    const Stretch quiet = replay(policy, machine, 5000);
    // Settled within a hundred sweeps (three sizes on the way no faster
    // than the one below), and a lucky trial now and then of a size whose
    // sweeps are fast only at times, soon given up.
    EXPECT_EQ(quiet.settled[100], fastest) << "scale " << scale;
    EXPECT_GE(std::count(quiet.settled.begin() + 100, quiet.settled.end(), fastest), 4900 * 98 / 100)
        << "scale " << scale;
    EXPECT_LE(quiet.changes_of_mind(100), 4u) << "scale " << scale;
    EXPECT_GE(quiet.sweeps_at(fastest, 100), 4900u * 95 / 100) << "scale " << scale;
    // Against the fastest team alone.
    EXPECT_LT(quiet.seconds(100), 1.02 * 4900 * machine.mean_of(fastest)) << "scale " << scale;
  }
}

// Busy machines, from the start: no more than a tenth slower than the team
// that is fastest on the whole, and the teams that take seconds a sweep
// hardly ever tried.
TEST(TeamPolicy, BusyMachineKeepsToTheFastestTeam) {
  struct Case {
    const char* name;
    const RecordedTimes& recorded;
    std::size_t slow_teams_from;  // the sizes whose sweeps can take seconds
  };
  const Case cases[] = {{"7 busy threads", train_test::s4_half_busy, 15},
                        {"15 busy threads", train_test::s4_busy, 2},
                        {"30 busy threads", train_test::s4_very_busy, 3}};
  for (const Case& c : cases) {
    TeamPolicy policy(s4_ladder);
    Machine machine(c.recorded);
    const std::size_t fastest = machine.fastest();
    EXPECT_EQ(fastest, 1u) << c.name;
    const Stretch busy = replay(policy, machine, 3000);
    EXPECT_LT(busy.seconds(), 1.1 * 3000 * machine.mean_of(fastest)) << c.name;
    EXPECT_LT(busy.sweeps_above(c.slow_teams_from - 1), 3000u / 100) << c.name;
    EXPECT_EQ(busy.settled.back(), fastest) << c.name;
  }
}

// Load that comes and goes: the team shrinks within a few sweeps once the
// machine is busy, and grows back to the fastest once it is quiet again,
// though trying larger teams on the busy machine cost it dearly.
TEST(TeamPolicy, ShrinksUnderLoadAndGrowsBack) {
  TeamPolicy policy(s4_ladder);
  Machine quiet(train_test::s4_quiet), busy(train_test::s4_busy);
  replay(policy, quiet, 1000);
  ASSERT_EQ(policy.settled_team(), quiet.fastest());
  const Stretch loaded = replay(policy, busy, 2000);
  // The sweeps of the large team that show the load, then one thread.
  EXPECT_LE(loaded.settled_for_good_at(1), 10u);
  EXPECT_LT(loaded.seconds(10), 1.1 * 1990 * busy.mean_of(1));
  const Stretch freed = replay(policy, quiet, 1000);
  EXPECT_EQ(freed.settled[40], quiet.fastest());
  EXPECT_GE(std::count(freed.settled.begin() + 40, freed.settled.end(), quiet.fastest()), 960 * 97 / 100);
}

// Two sweeps held up once, on a quiet machine (a virtual machine's host
// busy for a moment): the team shrinks, as a slowdown asks, and is back at
// the fastest size within a few sweeps, not when the budget next allows a
// trial.
TEST(TeamPolicy, ReturnsSoonAfterASlowdownThatPassed) {
  TeamPolicy policy(s4_ladder);
  Machine quiet(train_test::s4_quiet);
  replay(policy, quiet, 1000);
  ASSERT_EQ(policy.settled_team(), quiet.fastest());
  for (int n = 0; n < 2; ++n) {
    const std::size_t team = policy.team();
    policy.record(2.0 * quiet.sweep(team));
  }
  const Stretch after = replay(policy, quiet, 200);
  EXPECT_NE(std::count(after.settled.begin(), after.settled.begin() + 10, quiet.fastest()), 10)
      << "the slowdown did not shrink the team";
  EXPECT_EQ(after.settled[20], quiet.fastest());
  // Now and then a lucky trial of a size whose sweeps are fast only at
  // times, soon given up.
  EXPECT_GE(std::count(after.settled.begin() + 20, after.settled.end(), quiet.fastest()), 180 * 90 / 100);
}

// A steady machine where a smaller team is faster: the larger one is never
// run for long, and the choice does not swing between the two.
TEST(TeamPolicy, NeverKeepsALargerTeamWhenASmallerOneIsFaster) {
  // Every size up to 6 faster than the one below it; 8 a little slower than
  // 6, 15 far slower (its members kept waiting).
  const RecordedTimes steady{{1, {40.0}}, {2, {21.0}}, {3, {15.0}}, {4, {12.0}},
                             {6, {10.0}}, {8, {10.4}}, {15, {30.0}}};
  TeamPolicy policy(s4_ladder);
  Machine machine(steady);
  const Stretch stretch = replay(policy, machine, 4000);
  EXPECT_LE(stretch.settled_for_good_at(6), 25u);
  // Trials of 8 now and then, and of 15 hardly ever, each cut short at
  // its first sweep.
  EXPECT_LT(stretch.sweeps_at(8, 25), 4000u * 6 / 100);
  EXPECT_LT(stretch.sweeps_at(15, 25), 4000u / 100);
  EXPECT_LT(stretch.seconds(), 1.02 * 4000 * 0.010 + 0.4);
}

// Sizes equally fast: the smallest of them is settled, and stays so.
TEST(TeamPolicy, NoOscillationBetweenEquals) {
  const RecordedTimes flat{{1, {20.0}}, {2, {10.0}}, {3, {8.0}}, {4, {6.0}}, {6, {5.0}}, {8, {5.0}}, {15, {5.0}}};
  TeamPolicy policy(s4_ladder);
  Machine machine(flat);
  const Stretch stretch = replay(policy, machine, 4000);
  EXPECT_LE(stretch.settled_for_good_at(6), 25u);
  EXPECT_EQ(stretch.settled.back(), 6u);
}

// The machine's other threads leave fewer CPUs than a larger team needs:
// that team is never tried, whatever the sweep times say, and once the
// CPUs are free again, the fastest team is found as on a quiet machine.
TEST(TeamPolicy, TriesALargerTeamOnlyWhereTheMachineHasTheCpus) {
  std::size_t others = 30;  // threads of the rest of the machine, on 15 CPUs
  std::vector<std::size_t> asked_for;
  TeamPolicy policy(s4_ladder, [&](std::size_t settled) {
    asked_for.push_back(settled);
    return others < 15 ? 15 - others : std::size_t{0};
  });
  // Twice the CPUs busy: one thread throughout, though its sweeps vary
  // (the recorded ones by up to a half) and the budget would allow trials.
  Machine very_busy(train_test::s4_very_busy);
  const Stretch busy = replay(policy, very_busy, 3000);
  EXPECT_EQ(busy.sweeps_above(1), 0u);
  EXPECT_EQ(busy.settled.back(), 1u);
  // Asked about a third of the sweeps, for the one thread settled.
  EXPECT_GE(asked_for.size(), 3000u / 4);
  EXPECT_LE(asked_for.size(), 3000u / 2);
  EXPECT_TRUE(std::all_of(asked_for.begin(), asked_for.end(), [](std::size_t n) { return n == 1; }));
  // Eleven other threads: at most four of the team's, on the quiet
  // machine's times, where eight would be fastest; of those, the fastest.
  others = 11;
  Machine quiet(train_test::s4_quiet);
  const Stretch crowded = replay(policy, quiet, 2000);
  EXPECT_EQ(*std::max_element(crowded.teams.begin(), crowded.teams.end()), 4u);
  std::size_t fastest_of_four = 1;
  for (std::size_t team : {std::size_t{2}, std::size_t{3}, std::size_t{4}})
    if (quiet.mean_of(team) < quiet.mean_of(fastest_of_four)) fastest_of_four = team;
  EXPECT_EQ(crowded.settled.back(), fastest_of_four);
  // None: the fastest team, soon.
  others = 0;
  const Stretch freed = replay(policy, quiet, 2000);
  EXPECT_EQ(freed.settled[200], quiet.fastest());
  EXPECT_GE(std::count(freed.settled.begin() + 200, freed.settled.end(), quiet.fastest()), 1800 * 95 / 100);
}

// A process whose affinity is the upper half of a machine of 15 CPUs (7 to
// 14), its gate reading the kernel's counters as the sweep reads them: a
// reading at every decision a tenth of a second after the last, and one
// whenever the policy asks. The lower half has more threads that want to
// run than CPUs. With its own CPUs idle but for its team, the team grows to
// the fastest size as on a quiet machine, and takes about as long as that
// size alone; with other processes' threads on its own CPUs, a larger team
// is never tried.
TEST(TeamPolicy, CountsTheBusyCpusOfItsAffinityAlone) {
  struct Case {
    const char* name;
    const RecordedTimes& recorded;
    bool own_cpus_busy;  // with a thread of others for each of them
  };
  const Case cases[] = {{"its own CPUs idle", train_test::s4_quiet, false},
                        {"its own CPUs busy", train_test::s4_busy, true}};
  for (const Case& c : cases) {
    train_test::CountingMachine counters(15);
    AffinityLoad load(counters.root(), {7, 8, 9, 10, 11, 12, 13, 14}, 8);
    AffinityLoad::Clock::time_point now{};
    TeamPolicy policy(team_ladder(8, 16), [&](std::size_t settled) { return load.free_cpus(settled, now); });
    Machine machine(c.recorded);
    Stretch stretch;
    load.note(now);
    for (std::size_t n = 0; n < 1500; ++n) {
      const std::size_t team = policy.team();
      const double seconds = machine.sweep(team);
      // The team's threads on as many of its CPUs, each with half of one
      // where others' threads want them too.
      std::vector<double> busy(15, 1.0);
      for (std::size_t cpu = 7 + team; cpu < 15; ++cpu) busy[cpu] = c.own_cpus_busy ? 1.0 : 0.0;
      counters.pass(seconds, busy, (c.own_cpus_busy ? 0.5 : 1.0) * static_cast<double>(team) * seconds);
      now += std::chrono::duration_cast<AffinityLoad::Clock::duration>(std::chrono::duration<double>(seconds));
      load.note(now);
      policy.record(seconds);
      stretch.teams.push_back(team);
      stretch.settled.push_back(policy.settled_team());
      stretch.times.push_back(seconds);
    }
    if (!c.own_cpus_busy) {
      ASSERT_EQ(machine.fastest(), 8u);
      EXPECT_EQ(stretch.settled[100], 8u) << c.name;
      EXPECT_GE(std::count(stretch.settled.begin() + 100, stretch.settled.end(), 8u), 1400 * 98 / 100) << c.name;
      EXPECT_LT(stretch.seconds(100), 1.02 * 1400 * machine.mean_of(8)) << c.name;
    } else {
      EXPECT_EQ(stretch.sweeps_above(1), 0u) << c.name;
      EXPECT_EQ(stretch.settled.back(), 1u) << c.name;
    }
  }
}

// A ladder of one size never tries another.
TEST(TeamPolicy, OneSizeOnly) {
  TeamPolicy policy({1});
  for (int n = 0; n < 100; ++n) {
    EXPECT_EQ(policy.team(), 1u);
    policy.record(n % 7 == 0 ? 0.5 : 0.001);
  }
}

}  // namespace
