// The barrier of the fast sweep's team: no party leaves a phase before
// every party has arrived at it, whether the parties spin or block, and
// whichever party is late, the first (which releases the others) included.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstddef>
#include <thread>
#include <vector>

#include "train/fast_sweep/phase_barrier.h"

namespace {

using quendar::fast_sweep::PhaseBarrier;

struct TeamCase {
  const char* name;
  std::size_t parties;
  std::size_t cores;      // fewer cores than parties: nobody spins
  std::size_t late;       // the party that sleeps before arriving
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
                                           TeamCase{"two_parties", 2, 64, 1, 2000},
                                           TeamCase{"alone", 1, 1, 0, 50}),
                         [](const ::testing::TestParamInfo<TeamCase>& param) { return param.param.name; });

}  // namespace
