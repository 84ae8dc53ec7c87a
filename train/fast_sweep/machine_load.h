#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace train::fast_sweep {

// The threads of the whole machine that are running or ready to run at
// this moment, as the kernel counts them in proc/loadavg under `root` ("/"
// for the machine itself; a test gives a file of its own): the first
// number of its fourth field, "running/existing". None where it cannot be
// read.
std::optional<std::size_t> runnable_threads(const std::string& root);

// The CPUs of the machine that the threads running or ready to run, other
// than `own` threads of this process, leave free: the most threads a team
// can have without waiting for a core. As many as the machine has where
// the count cannot be read, so that the sweep times alone decide.
std::size_t free_cpus(std::size_t own);

}  // namespace train::fast_sweep
