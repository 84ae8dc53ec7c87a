// How busy the machine is, as the team's gate reads it: the kernel's time
// counters of each CPU and of this process, from proc/stat and
// proc/self/stat files written as the kernel writes them and from ones that
// are missing or say something else; the CPUs that other processes leave
// free on the process's own, worked out by hand from pairs of readings; the
// readings a short while apart that the gate measures over; and the count
// of the machine's threads that run or are ready to run, from proc/loadavg.

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "counting_machine.h"
#include "scratch_dir.h"
#include "train/fast_sweep/machine_probes.h"

namespace {

using std::chrono::milliseconds;
using test_support::ScratchDir;
using train::fast_sweep::AffinityLoad;
using train::fast_sweep::cpu_times;
using train::fast_sweep::cpus_left_free;
using train::fast_sweep::CpuTimes;
using train::fast_sweep::runnable_threads;
using train_test::CountingMachine;
using Counters = CpuTimes::Counters;

// A file of a tree that stands for the machine's root, its directories
// made as needed; none where `text` is nullptr.
void put(const ScratchDir& root, const char* path, const char* text) {
  const std::filesystem::path file = std::filesystem::path(root.path()) / path;
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::remove(file);
  if (text != nullptr) std::ofstream(file) << text;
}

// proc/self/stat of a process whose user and system times are 5 and 9.
const char* const bash_self_stat =
    "12958 (bash) S 12953 12958 12958 0 -1 4194560 19639 31949831 0 256 5 9 228394 27490 20 0 1 0 40523 "
    "5464064 951 18446744073709551615 93959674765312 93959675554717 140726027936688 0 0 0 65536 4 1132560123 1 "
    "0 0 17 5 0 0 0 0 0 93959675788016 93959675836260 93959842177024 140726027938483 140726027938498 "
    "140726027938498 140726027939818 0\n";

// proc/stat as a kernel of today writes it, for three CPUs: user nice system
// idle iowait irq softirq steal guest guest_nice, then lines of other counts.
const char* const three_cpus =
    "cpu  169489 0 39445 909995 493 0 606 22 0 0\n"
    "cpu0 9312 1 2430 62740 37 2 186 3 40 7\n"
    "cpu1 11340 0 2784 60465 27 0 105 1 0 0\n"
    "cpu2 10286 0 2690 61583 23 0 76 1 0 0\n"
    "intr 1346757 0 0 0 0 149 152 0 25\n"
    "ctxt 2772084\n"
    "btime 1799118174\n"
    "processes 54982\n"
    "procs_running 3\n"
    "procs_blocked 0\n"
    "softirq 907575 2 91062 0 119546 0 0 45 367418 0 329502\n";

TEST(CpuTimes, TheCountersOfEachCpuAndOfThisProcess) {
  struct Case {
    const char* name;
    const char* stat;       // nullptr: no such file
    const char* self_stat;  // likewise
    // The busy and idle time of each CPU by number (none: not listed), and
    // the process's own; no reading at all where `readable` is false.
    bool readable;
    std::vector<std::optional<Counters>> cpus;
    std::uint64_t own;
  };
  const Case cases[] = {
      // Busy: user, nice, system, irq, softirq and steal; guest time is in
      // user and nice already. Idle: idle and iowait.
      {"today's layout",
       three_cpus,
       bash_self_stat,
       true,
       {Counters{9312 + 1 + 2430 + 2 + 186 + 3, 62740 + 37}, Counters{11340 + 2784 + 105 + 1, 60465 + 27},
        Counters{10286 + 2690 + 76 + 1, 61583 + 23}},
       14},
      // Kernels before 2.5.41 write four counters, before 2.6.11 seven.
      {"four counters", "cpu  1 2 3 4\ncpu0 10 20 30 40\n", bash_self_stat, true, {Counters{60, 40}}, 14},
      {"seven counters", "cpu0 10 20 30 40 50 60 70\n", bash_self_stat, true, {Counters{190, 90}}, 14},
      // An offline CPU is not listed.
      {"an offline CPU",
       "cpu  2 0 2 2\ncpu0 1 0 1 1\ncpu2 1 0 1 1 0 0 0 5\n",
       bash_self_stat,
       true,
       {Counters{2, 1}, std::nullopt, Counters{7, 1}},
       14},
      {"a process whose name holds blanks and parentheses",
       three_cpus,
       "77 (a) b (c)) R 1 77 77 0 -1 4194304 102 0 0 0 250 31 0 0 20 0 16 0 131289 3133440 387\n",
       true,
       {Counters{9312 + 1 + 2430 + 2 + 186 + 3, 62740 + 37}, Counters{11340 + 2784 + 105 + 1, 60465 + 27},
        Counters{10286 + 2690 + 76 + 1, 61583 + 23}},
       281},
      {"counters up to 64 bits",
       "cpu0 18446744073709551615 0 0 0\n",
       bash_self_stat,
       true,
       {Counters{18446744073709551615u, 0}},
       14},
      {"no proc/stat", nullptr, bash_self_stat, false, {}, 0},
      {"no proc/self/stat", three_cpus, nullptr, false, {}, 0},
      {"no CPU's line", "cpu  1 2 3 4\nintr 5\n", bash_self_stat, false, {}, 0},
      {"an empty proc/stat", "", bash_self_stat, false, {}, 0},
      {"three counters", "cpu0 10 20 30\n", bash_self_stat, false, {}, 0},
      {"a counter that is not a number", "cpu0 10 x 30 40\n", bash_self_stat, false, {}, 0},
      {"a negative counter", "cpu0 10 -20 30 40\n", bash_self_stat, false, {}, 0},
      {"a counter beyond 64 bits", "cpu0 18446744073709551616 0 0 0\n", bash_self_stat, false, {}, 0},
      {"a CPU number beyond any affinity", "cpu99999999999 1 2 3 4\n", bash_self_stat, false, {}, 0},
      {"a process line cut short",
       three_cpus,
       "12958 (bash) S 12953 12958 12958 0 -1 4194560 19639 31949831 0 256 5\n",
       false,
       {},
       0},
      {"a process line without its name", three_cpus, "12958 bash S 1 2 3 4 5 6 7 8 9 10 11 12 13 14\n", false, {}, 0},
  };
  for (const Case& c : cases) {
    ScratchDir root;
    put(root, "proc/stat", c.stat);
    put(root, "proc/self/stat", c.self_stat);
    const std::optional<CpuTimes> times = cpu_times(root.path());
    ASSERT_EQ(times.has_value(), c.readable) << c.name;
    if (!times) continue;
    ASSERT_EQ(times->cpus.size(), c.cpus.size()) << c.name;
    for (std::size_t cpu = 0; cpu < c.cpus.size(); ++cpu) {
      ASSERT_EQ(times->cpus[cpu].has_value(), c.cpus[cpu].has_value()) << c.name << ", CPU " << cpu;
      if (!c.cpus[cpu]) continue;
      EXPECT_EQ(times->cpus[cpu]->busy, c.cpus[cpu]->busy) << c.name << ", CPU " << cpu;
      EXPECT_EQ(times->cpus[cpu]->idle, c.cpus[cpu]->idle) << c.name << ", CPU " << cpu;
    }
    EXPECT_EQ(times->own, c.own) << c.name;
    EXPECT_TRUE(cpu_times(root.path() + "/").has_value()) << c.name;
  }
}

// Two readings of four CPUs, 100 ticks apart on each: `busy` of them busy
// on each CPU in between, `own` of the process's own.
struct Interval {
  std::vector<std::uint64_t> busy;
  std::uint64_t own;
};

CpuTimes reading_at(const std::vector<std::uint64_t>& busy_ticks, std::uint64_t elapsed, std::uint64_t own) {
  CpuTimes times;
  for (std::uint64_t busy : busy_ticks) times.cpus.push_back(Counters{1000 + busy, 5000 + elapsed - busy});
  times.own = 700 + own;
  return times;
}

TEST(CpusLeftFree, OtherProcessesTimeOnTheCpusOfTheAffinity) {
  const CpuTimes before = reading_at({0, 0, 0, 0}, 0, 0);
  struct Case {
    const char* name;
    Interval interval;
    std::vector<std::size_t> cpus;
    std::optional<std::size_t> free;
  };
  const Case cases[] = {
      // The lower half taken by others, the upper half by two threads of
      // this process: its own CPUs are its own.
      {"the other half busy", {{100, 100, 100, 100}, 200}, {2, 3}, 2},
      {"the whole machine, half of it busy", {{100, 100, 100, 100}, 200}, {0, 1, 2, 3}, 2},
      {"the busy half, this process idle", {{100, 100, 0, 0}, 0}, {0, 1}, 0},
      {"an idle machine", {{0, 0, 0, 0}, 0}, {0, 1, 2, 3}, 4},
      {"this process alone", {{100, 100, 100, 100}, 400}, {0, 1, 2, 3}, 4},
      // 2 - 2 * 70 / 200 = 1.3 CPUs, and 2 - 2 * 40 / 200 = 1.6.
      {"others on 70 % of a CPU", {{0, 0, 100, 100}, 130}, {2, 3}, 1},
      {"others on 40 % of a CPU", {{0, 0, 100, 100}, 160}, {2, 3}, 2},
      // 4 - 4 * 150 / 400 = 2.5 rounds up, 4 - 4 * 151 / 400 = 2.49 down.
      {"two and a half CPUs left", {{100, 50, 0, 0}, 0}, {0, 1, 2, 3}, 3},
      {"a little less", {{100, 51, 0, 0}, 0}, {0, 1, 2, 3}, 2},
      // The process's time on a CPU it no longer has: none of others'.
      {"more time of its own than the CPUs were busy", {{0, 0, 50, 0}, 300}, {2, 3}, 2},
      {"a CPU neither reading lists", {{0, 0, 0, 0}, 0}, {2, 4}, std::nullopt},
      {"no CPUs", {{0, 0, 0, 0}, 0}, {}, std::nullopt},
  };
  for (const Case& c : cases) {
    const CpuTimes after = reading_at(c.interval.busy, 100, c.interval.own);
    EXPECT_EQ(cpus_left_free(before, after, c.cpus), c.free) << c.name;
  }
  // Readings out of order, or no time between them.
  const CpuTimes later = reading_at({10, 10, 10, 10}, 100, 0);
  EXPECT_EQ(cpus_left_free(later, before, {0, 1}), std::nullopt) << "counts that went back";
  EXPECT_EQ(cpus_left_free(before, before, {0, 1}), std::nullopt) << "no time between the readings";
  CpuTimes own_went_back = later;
  own_went_back.own = 0;
  EXPECT_EQ(cpus_left_free(before, own_went_back, {0, 1}), std::nullopt) << "the process's own count went back";
  CpuTimes cpu_gone = later;
  cpu_gone.cpus[1].reset();
  EXPECT_EQ(cpus_left_free(before, cpu_gone, {0, 1}), std::nullopt) << "a CPU gone offline";
  EXPECT_EQ(cpus_left_free(before, cpu_gone, {0, 2}), std::optional<std::size_t>(2)) << "another CPU gone offline";
}

// The gate of a process whose affinity is the upper half (CPUs 4 to 7),
// its team settled at 2: measured over the newest reading at least a tenth
// of a second old, whatever the lower half does; the machine's count of
// running threads where no such reading is there or the counters cannot
// be read.
TEST(AffinityLoad, MeasuresTheCpusOfTheAffinityOverTheLastReadings) {
  CountingMachine machine(8);
  AffinityLoad load(machine.root(), {4, 5, 6, 7}, 8);
  const AffinityLoad::Clock::time_point start{};
  // The lower half busy, two CPUs of the upper half the team's own; then
  // the whole machine busy with other work.
  const std::vector<double> lower_half = {1, 1, 1, 1, 1, 1, 0, 0}, everything(8, 1.0);
  load.note(start);
  EXPECT_EQ(load.free_cpus(2, start + milliseconds(50)), 0u) << "no reading a tenth of a second old";
  machine.pass(0.1, lower_half, 0.2);
  load.note(start + milliseconds(60));  // too soon for another reading
  machine.pass(0.1, lower_half, 0.2);
  EXPECT_EQ(load.free_cpus(2, start + milliseconds(100)), 4u);
  // The reading at 100 ms is the newest at least a tenth of a second old
  // once it is; until then the one at 0 (others' 40 ticks of 120 since,
  // 1.33 CPUs).
  machine.pass(0.1, everything, 0.0);
  EXPECT_EQ(load.free_cpus(2, start + milliseconds(150)), 3u);
  machine.pass(0.1, everything, 0.0);
  EXPECT_EQ(load.free_cpus(2, start + milliseconds(200)), 0u) << "no tick free since 100 ms";
  // The reading that answer took is the last one taken: the next comes a
  // tenth of a second later, so the reading at 100 ms is measured from
  // until then (others' 80 ticks of 112 since, 2.86 CPUs).
  machine.pass(0.05, {}, 0.0);
  load.note(start + milliseconds(250));
  machine.pass(0.03, {}, 0.0);
  EXPECT_EQ(load.free_cpus(2, start + milliseconds(280)), 1u);
  // No more than the process may use.
  AffinityLoad within_quota(machine.root(), {4, 5, 6, 7}, 3);
  within_quota.note(start);
  machine.pass(0.1, {1, 1, 1, 1}, 0.0);
  EXPECT_EQ(within_quota.free_cpus(2, start + milliseconds(100)), 3u);
  // CPUs of the affinity that the counters do not list.
  AffinityLoad elsewhere(machine.root(), {8, 9}, 8);
  elsewhere.note(start);
  machine.pass(0.1, {}, 0.0);
  EXPECT_EQ(elsewhere.free_cpus(1, start + milliseconds(100)), 0u);
  // Counters that cannot be read.
  machine.remove_counters();
  AffinityLoad unreadable(machine.root(), {4, 5, 6, 7}, 8);
  unreadable.note(start);
  EXPECT_EQ(unreadable.free_cpus(2, start + milliseconds(500)), 0u);
}

// On this machine the counters are there, and the CPUs of the process's
// affinity in them.
TEST(AffinityLoad, ThisMachine) {
  if (!std::filesystem::exists("/proc/stat")) GTEST_SKIP() << "no /proc/stat on this machine";
  const std::optional<CpuTimes> times = cpu_times("/");
  ASSERT_TRUE(times.has_value());
  const std::vector<std::size_t> cpus = train::fast_sweep::affinity_cpus();
  ASSERT_FALSE(cpus.empty());
  for (std::size_t cpu : cpus) {
    ASSERT_LT(cpu, times->cpus.size());
    EXPECT_TRUE(times->cpus[cpu].has_value()) << "CPU " << cpu;
  }
}

TEST(RunnableThreads, TheFirstNumberOfTheFourthField) {
  struct Case {
    const char* loadavg;  // nullptr: no such file
    std::optional<std::size_t> running;
  };
  const Case cases[] = {
      {"0.52 0.58 0.59 3/1201 4242\n", 3},
      {"31.07 17.92 9.48 46/2210 918273\n", 46},
      {"0.00 0.00 0.00 1/80 12", 1},
      {"0.52 0.58 0.59 /1201 4242\n", std::nullopt},
      {"0.52 0.58 0.59 3-1201 4242\n", std::nullopt},
      {"0.52 0.58 0.59 x3/1201 4242\n", std::nullopt},
      {"0.52 0.58 0.59\n", std::nullopt},
      {"", std::nullopt},
      {"0.52 0.58 0.59 99999999999999999999/1201 4242\n", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    ScratchDir root;
    std::filesystem::create_directories(std::filesystem::path(root.path()) / "proc");
    if (c.loadavg != nullptr) std::ofstream(std::filesystem::path(root.path()) / "proc" / "loadavg") << c.loadavg;
    EXPECT_EQ(runnable_threads(root.path()), c.running) << (c.loadavg ? c.loadavg : "no file");
    EXPECT_EQ(runnable_threads(root.path() + "/"), c.running) << (c.loadavg ? c.loadavg : "no file");
  }
}

// On this machine the count is there, and holds at least the thread that
// reads it.
TEST(RunnableThreads, ThisMachine) {
  if (!std::filesystem::exists("/proc/loadavg")) GTEST_SKIP() << "no /proc/loadavg on this machine";
  const std::optional<std::size_t> running = runnable_threads("/");
  ASSERT_TRUE(running.has_value());
  EXPECT_GE(*running, 1u);
}

}  // namespace
