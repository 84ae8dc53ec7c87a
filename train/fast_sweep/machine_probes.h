#pragma once

// What the machine tells the team about the CPUs it may have: the cores of
// the process's affinity, its control groups' quota, how busy the rest of
// the machine keeps the CPUs of its affinity, and how many threads of the
// machine run at this moment. The readers of the kernel's files take a root
// ("/" for the machine itself; a test gives a small tree of its own).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace train::fast_sweep {

// The cores this process may run on: its affinity.
std::size_t available_cores();

// The numbers of the CPUs of this process's affinity, ascending; none where
// the affinity cannot be read.
std::vector<std::size_t> affinity_cpus();

// The CPUs' worth of time that the control groups of this process may use,
// as read from the files under `root`: the smallest quota of the process's
// own group and of every group above it that the process can see, of
// cgroup v2 (cpu.max) and of the v1 cpu controller (cpu.cfs_quota_us over
// cpu.cfs_period_us), rounded down and at least 1. A container or a batch
// job limited to 2.5 CPUs' worth of time gets 2, whatever its affinity.
// None where no group has a quota, or none can be read.
std::optional<std::size_t> cpu_quota(const std::string& root);

// The CPUs this process can use: those of its affinity, no more than its
// control groups' quota.
std::size_t usable_cpus();

// The time the kernel has counted, in clock ticks: on each CPU that
// proc/stat lists, busy (user, nice, system, irq, softirq and steal: the CPU
// ran something, or a virtual machine's host kept it) and idle (idle and
// iowait); and this process's own, the user and system time of all its
// threads (proc/self/stat).
struct CpuTimes {
  struct Counters {
    std::uint64_t busy = 0, idle = 0;
  };
  // By CPU number; none for a CPU the file does not list (one offline).
  std::vector<std::optional<Counters>> cpus;
  std::uint64_t own = 0;
};

// The times as read under `root`; none where either file cannot be read.
std::optional<CpuTimes> cpu_times(const std::string& root);

// The CPUs among `cpus` that the threads of other processes left to this
// one from `before` to `after`: their time less what others used of it, in
// CPUs, rounded to the nearest. This process's own time is taken as spent
// on them. None where a CPU of them is not in both readings, a count went
// back, or no time passed.
std::optional<std::size_t> cpus_left_free(const CpuTimes& before, const CpuTimes& after,
                                          const std::vector<std::size_t>& cpus);

// How busy the rest of the machine keeps the CPUs of this process's
// affinity: readings of the kernel's counters taken as the sweeps go by,
// a short while apart, so that the CPUs are measured over the last fraction
// of a second, whatever the other CPUs of the machine do.
class AffinityLoad {
 public:
  using Clock = std::chrono::steady_clock;
  // Readings are at least this far apart, and the CPUs are measured over at
  // least this long: the counters go in ticks of a hundredth of a second.
  static constexpr Clock::duration spacing = std::chrono::milliseconds(100);

  // `cpus`: the affinity's (affinity_cpus); `most`: the most CPUs the
  // process may use (usable_cpus, within its control groups' quota).
  AffinityLoad(std::string root, std::vector<std::size_t> cpus, std::size_t most);

  // Takes a reading where the last one is at least `spacing` old.
  void note(Clock::time_point now);

  // The CPUs of the affinity that no thread takes but the `own` ones of
  // this process, at most `most`: from the newest reading at least `spacing`
  // before `now` to one taken now. Where there is no such reading or the
  // counters cannot be read, the machine's CPUs that its running threads
  // other than `own` leave free, as proc/loadavg counts them.
  std::size_t free_cpus(std::size_t own, Clock::time_point now);

 private:
  struct Reading {
    Clock::time_point at;
    CpuTimes times;
  };

  void keep(Clock::time_point now, CpuTimes times);

  std::string root_;
  std::vector<std::size_t> cpus_;
  std::size_t most_;
  // The last two readings, at least `spacing` apart, `newer_` the more
  // recent; and when the last was taken or tried.
  std::optional<Reading> older_, newer_;
  std::optional<Clock::time_point> tried_at_;
};

// The threads of the whole machine that are running or ready to run at
// this moment, as the kernel counts them in proc/loadavg under `root`: the
// first number of its fourth field, "running/existing". None where it
// cannot be read.
std::optional<std::size_t> runnable_threads(const std::string& root);

// The CPUs of the machine that the threads running or ready to run, other
// than `own` threads of this process, leave free, as proc/loadavg under
// `root` counts them: the most threads a team can have without waiting for
// a core. As many as the machine has where the count cannot be read, so
// that the sweep times alone decide.
std::size_t machine_cpus_left_free(const std::string& root, std::size_t own);

}  // namespace train::fast_sweep
