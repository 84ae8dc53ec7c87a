// The barrier of the fast sweep's team: no party leaves a phase before
// every party has arrived at it, whether the parties spin or block, and
// whichever party is late, the first (which releases the others) included;
// and so for a team that changes size between rounds of phases, its parties
// joining and leaving as the first one names them.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "train/fast_sweep/phase_barrier.h"

namespace {

using train::fast_sweep::PhaseBarrier;

struct TeamCase {
  const char* name;
  std::size_t parties;
  std::size_t cores;  // fewer cores than parties: nobody spins
  std::size_t late;   // the party that sleeps before arriving
  int phases;
};

class PhaseBarrierTest : public ::testing::TestWithParam<TeamCase> {};

TEST_P(PhaseBarrierTest, NoPartyLeavesAPhaseBeforeAllHaveArrived) {
  const TeamCase& team = GetParam();
  PhaseBarrier barrier(team.parties, team.cores);
  // arrivals[n]: the parties that have arrived at phase n; each party
  // checks after every phase that all of them had.
  std::vector<std::atomic<std::size_t>> arrivals(static_cast<std::size_t>(team.phases));
  std::atomic<int> early_leaves{0};
  auto party = [&](std::size_t place) {
    for (int phase = 0; phase < team.phases; ++phase) {
      if (place == team.late && phase % 8 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      arrivals[static_cast<std::size_t>(phase)].fetch_add(1);
      barrier.arrive_and_wait(place);
      if (arrivals[static_cast<std::size_t>(phase)].load() != team.parties) early_leaves.fetch_add(1);
    }
  };
  // A team that does not finish in a minute is stuck: the test ends the
  // process, for its threads cannot be joined.
  std::atomic<bool> finished{false};
  std::thread team_run([&] {
    std::vector<std::thread> others;
    for (std::size_t place = 1; place < team.parties; ++place) others.emplace_back(party, place);
    party(0);
    for (std::thread& other : others) other.join();
    finished = true;
  });
  for (int waited = 0; !finished && waited < 6000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!finished) {
    std::fprintf(stderr, "%s: the team is stuck at a barrier\n", team.name);
    std::_Exit(1);
  }
  team_run.join();
  EXPECT_EQ(early_leaves.load(), 0);
  for (int phase = 0; phase < team.phases; ++phase)
    EXPECT_EQ(arrivals[static_cast<std::size_t>(phase)].load(), team.parties) << "phase " << phase;
}

INSTANTIATE_TEST_SUITE_P(Teams, PhaseBarrierTest,
                         ::testing::Values(TeamCase{"spinning_late_worker", 4, 64, 3, 400},
                                           TeamCase{"spinning_late_releaser", 4, 64, 0, 400},
                                           TeamCase{"blocking_late_worker", 6, 1, 5, 200},
                                           TeamCase{"blocking_late_releaser", 6, 1, 0, 200},
                                           TeamCase{"two_parties", 2, 64, 1, 2000}, TeamCase{"alone", 1, 1, 0, 50}),
                         [](const ::testing::TestParamInfo<TeamCase>& param) { return param.param.name; });

// Runs `body` on a thread of its own; a run that does not end in a minute
// is stuck, and the test ends the process, for its threads cannot be joined.
template <typename Body>
void within_a_minute(const char* name, Body body) {
  std::atomic<bool> finished{false};
  std::thread run([&] {
    body();
    finished = true;
  });
  for (int waited = 0; !finished && waited < 6000; ++waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!finished) {
    std::fprintf(stderr, "%s: the team is stuck at a barrier\n", name);
    std::_Exit(1);
  }
  run.join();
}

// A team whose size changes from round to round, as the fast sweep's does
// from sweep to sweep: a round is the first party's arrival that names the
// round's team, then three phases of that team, then one more arrival. A
// party out of the team waits for a count that changes when parties join,
// and joins once the barrier's present team holds its place.
TEST(ResizingTeam, PartiesJoinAndLeaveBetweenRounds) {
  const std::vector<std::size_t> teams{6, 2, 4, 1, 6, 3, 5, 1, 2, 6, 1, 4, 4, 2};
  constexpr std::size_t most = 6;
  constexpr int phases = 3;
  for (std::size_t cores : {std::size_t{64}, std::size_t{1}}) {
    PhaseBarrier barrier(most, 1, cores);
    std::vector<std::array<std::atomic<std::size_t>, phases>> arrivals(teams.size());
    std::vector<std::atomic<std::size_t>> members(teams.size());
    std::atomic<std::size_t> round{0};
    std::atomic<std::uint32_t> joining{0};
    std::atomic<bool> done{false};
    std::atomic<int> early_leaves{0}, outsiders{0};
    // The phases of a round, from one of its parties.
    auto take_part = [&](std::size_t place) {
      const std::size_t r = round.load();
      if (place >= teams[r]) outsiders.fetch_add(1);
      members[r].fetch_add(1);
      for (int phase = 0; phase < phases; ++phase) {
        if (place == r % teams[r] && phase == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        arrivals[r][static_cast<std::size_t>(phase)].fetch_add(1);
        barrier.arrive_and_wait(place);
        if (arrivals[r][static_cast<std::size_t>(phase)].load() != teams[r]) early_leaves.fetch_add(1);
      }
      barrier.arrive_and_wait(place);
    };
    auto party = [&](std::size_t place) {
      for (;;) {
        for (;;) {
          const std::uint32_t seen = joining.load();
          if (done) return;
          if (place < barrier.parties_now()) break;
          joining.wait(seen);
        }
        std::size_t team = 0;
        do {
          take_part(place);
          team = barrier.arrive_and_wait(place);
          if (done) return;
        } while (place < team);
      }
    };
    within_a_minute("resizing team", [&] {
      std::vector<std::thread> others;
      for (std::size_t place = 1; place < most; ++place) others.emplace_back(party, place);
      std::size_t present = 1;
      for (std::size_t r = 0; r < teams.size(); ++r) {
        round = r;
        barrier.arrive_and_resize(teams[r]);
        if (teams[r] > present) {
          joining.fetch_add(1);
          joining.notify_all();
        }
        present = teams[r];
        take_part(0);
      }
      done = true;
      barrier.arrive_and_resize(1);
      joining.fetch_add(1);
      joining.notify_all();
      for (std::thread& other : others) other.join();
    });
    const std::string where = cores == 1 ? "blocking" : "spinning";
    EXPECT_EQ(early_leaves.load(), 0) << where;
    EXPECT_EQ(outsiders.load(), 0) << where;
    for (std::size_t r = 0; r < teams.size(); ++r) {
      EXPECT_EQ(members[r].load(), teams[r]) << where << ", round " << r;
      for (int phase = 0; phase < phases; ++phase)
        EXPECT_EQ(arrivals[r][static_cast<std::size_t>(phase)].load(), teams[r]) << where << ", round " << r;
    }
  }
}

}  // namespace
