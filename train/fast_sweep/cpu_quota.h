#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace train::fast_sweep {

// The CPUs' worth of time that the control groups of this process may use,
// as read from the files under `root` ("/" for the machine itself; a test
// gives a small tree of its own): the smallest quota of the process's own
// group and of every group above it that the process can see, of cgroup v2
// (cpu.max) and of the v1 cpu controller (cpu.cfs_quota_us over
// cpu.cfs_period_us), rounded down and at least 1. A container or a batch
// job limited to 2.5 CPUs' worth of time gets 2, whatever its affinity.
// None where no group has a quota, or none can be read.
std::optional<std::size_t> cpu_quota(const std::string& root);

// The CPUs this process can use: those of its affinity, no more than its
// control groups' quota.
std::size_t usable_cpus();

}  // namespace train::fast_sweep
