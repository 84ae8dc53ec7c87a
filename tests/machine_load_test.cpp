// The count of the machine's threads that run or are ready to run, read
// from proc/loadavg files written as the kernel writes them, and from ones
// that are missing or say something else.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "scratch_dir.h"
#include "train/fast_sweep/machine_probes.h"

namespace {

using test_support::ScratchDir;
using train::fast_sweep::runnable_threads;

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
