// The weight file after a training run whose final writes are interrupted
// or fail: it is the old file or the complete new one, byte for byte, never
// a mix, and no new file is left beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "fault_injection.h"
#include "program_run.h"
#include "quendar_run_expectations.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace test_support;

// Large enough that the final writes take a while (160,201 records; fewer
// under the address sanitizer, which makes each one much slower): one
// output, one pattern, and a tolerance every sweep meets.
#if defined(__SANITIZE_ADDRESS__)
constexpr int large_inputs = 300, large_hidden = 500;
#else
constexpr int large_inputs = 800, large_hidden = 1000;
#endif

quendar_test::RunSetup large_network() {
  quendar_test::RunSetup s;
  s.inputs = large_inputs;
  s.hidden = large_hidden;
  s.outputs = 1;
  s.patterns = 1;
  s.tolerance = 1.0;
  return s;
}

std::string large_pattern_file() {
  std::string text = "'one pattern'\n";
  for (int i = 0; i < large_inputs; ++i) text += i % 2 == 0 ? "0.5 " : "-0.25 ";
  return text + " 0.75\n";
}

void prepare(const std::string& directory) {
  std::ofstream(directory + "/train.par", std::ios::binary) << quendar_test::parameter_file(large_network());
  std::ofstream(directory + "/train.pat", std::ios::binary) << large_pattern_file();
}

// A first run with random weights: the weight file that later runs continue from.
std::string trained_weight_file(const ScratchDir& dir) {
  prepare(dir.path());
  Result first = run_program(dir, QUENDAR_PATH, "train.par\n1\n");
  EXPECT_EQ(first.exit_status, 0) << first.errors;
  return dir.read("FinalWeights.dat");
}

// The weight file an uninterrupted continued run from `old_weights` writes.
std::string continued_weight_file(const std::string& old_weights) {
  ScratchDir other;
  prepare(other.path());
  other.write("FinalWeights.dat", old_weights);
  Result run = run_program(other, QUENDAR_PATH, "train.par\n2\n");
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  return other.read("FinalWeights.dat");
}

struct InterruptCase {
  const char* name;
  int signal_number;
  const char* event;
  int delay_ms;  // after the completion banner, which comes right before the final writes
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

class FinalWritesInterrupted : public testing::TestWithParam<InterruptCase> {};

TEST_P(FinalWritesInterrupted, LeaveTheOldWeightFile) {
  const InterruptCase& c = GetParam();
  ScratchDir dir;
  const std::string old_weights = trained_weight_file(dir);
  ASSERT_GT(old_weights.size(), 2'000'000u);

  Options options(dir.path());
  options.input = "train.par\n2\n";
  options.keep_input_open = true;
  ProgramRun run(QUENDAR_PATH, {}, options);
  ASSERT_TRUE(run.wait_for_output("--TRAINING COMPLETED !!--"));
  std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
  run.signal(c.signal_number);
  Result result = run.finish(/*keep_input=*/true);

  // Interrupted during the final writes, not after them.
  ASSERT_EQ(result.exit_status, 128 + c.signal_number) << "the run ended before the interrupt";
  EXPECT_EQ(result.errors, std::string("forrtl: error (200): program aborting due to ") + c.event + " event\n");
  const std::string after = dir.read("FinalWeights.dat");
  if (after != old_weights) {
    EXPECT_EQ(after.size(), old_weights.size()) << "neither the old weight file nor the complete new one";
    EXPECT_TRUE(after == continued_weight_file(old_weights)) << "neither the old weight file nor the complete new one";
  }
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  // After training an interrupt keeps no stopped weights.
  EXPECT_FALSE(dir.exists("StoppedWeights.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FinalWritesInterrupted,
    testing::Values(InterruptCase{"ControlCAtOnce", SIGINT, "control-C", 30},
                    InterruptCase{"ControlCLater", SIGINT, "control-C", 200},
                    InterruptCase{"ControlBreakAtOnce", SIGQUIT, "control-BREAK", 30},
                    InterruptCase{"ControlBreakLater", SIGQUIT, "control-BREAK", 200},
                    InterruptCase{"MenuCloseAtOnce", SIGHUP, "menu-CLOSE", 30},
                    InterruptCase{"MenuCloseLater", SIGHUP, "menu-CLOSE", 200},
                    InterruptCase{"TerminateAtOnce", SIGTERM, "unknown", 30},
                    InterruptCase{"TerminateLater", SIGTERM, "unknown", 200}),
    [](const testing::TestParamInfo<InterruptCase>& case_info) { return std::string(case_info.param.name); });

// The old weights and the new ones do not both fit: the run ends with the
// write error, and the old weight file stays.
TEST(FinalWritesFail, OnAFullFileSystemLeaveTheOldWeightFile) {
  ScratchDir source;
  const std::string old_weights = trained_weight_file(source);
  // Room for everything but a second weight file: the report goes elsewhere.
  SmallFileSystem fs(old_weights.size() + 256 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::filesystem::copy_file(source.file("train.par"), fs.file("train.par"));
  std::filesystem::create_symlink(source.file("train.pat"), fs.file("train.pat"));
  std::filesystem::create_symlink(source.file("train.rep"), fs.file("train.rep"));
  std::ofstream(fs.file("FinalWeights.dat"), std::ios::binary) << old_weights;

  Options options(fs.path());
  options.input = "train.par\n2\n";
  Result result = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(result.errors,
            severe_report(ENOSPC, 38, "error during write, unit 8, file " + fs.file("FinalWeights.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_TRUE(read_file(fs.file("FinalWeights.dat")) == old_weights) << "the old weight file was lost";
  EXPECT_EQ(hidden_files(fs.path()), std::vector<std::string>{});
}

}  // namespace
