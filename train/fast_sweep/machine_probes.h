#pragma once

// What the machine tells the team about the CPUs it may have: the cores of
// the process's affinity, its control groups' quota, and how many threads
// of the machine run at this moment. The readers of the kernel's files take
// a root ("/" for the machine itself; a test gives a small tree of its own).

#include <cstddef>
#include <optional>
#include <string>

namespace train::fast_sweep {

// The cores this process may run on: its affinity.
std::size_t available_cores();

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

// The threads of the whole machine that are running or ready to run at
// this moment, as the kernel counts them in proc/loadavg under `root`: the
// first number of its fourth field, "running/existing". None where it
// cannot be read.
std::optional<std::size_t> runnable_threads(const std::string& root);

// The CPUs of the machine that the threads running or ready to run, other
// than `own` threads of this process, leave free: the most threads a team
// can have without waiting for a core. As many as the machine has where
// the count cannot be read, so that the sweep times alone decide.
std::size_t free_cpus(std::size_t own);

}  // namespace train::fast_sweep
