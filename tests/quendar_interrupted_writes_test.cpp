// The weight file after a training run whose final writes are interrupted
// or fail: it is the old file or the complete new one, byte for byte, never
// a mix, and no new file is left beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fault_injection.h"
#include "in_place_settings.h"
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

train_test::RunSetup large_network() {
  train_test::RunSetup s;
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
  std::ofstream(directory + "/train.par", std::ios::binary) << train_test::parameter_file(large_network());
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
  // After the completion banner, which comes right before the final writes:
  // a time, for a run that is let go on, or a share of the new weight file
  // written, for a run that is stopped for the interrupt.
  int delay_ms;
  int percent_written;
};

void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.name; }

// The hidden file of the final writes in `directory` once it holds at least
// `bytes` bytes, with the run stopped there; nothing when the run ends or
// renames it first (the run is then left to go on).
std::optional<std::string> stopped_at_hidden_bytes(ProgramRun& run, const std::string& directory, off_t bytes) {
  auto deadline = std::chrono::steady_clock::now() + hang_limit;
  while (!run.ended() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : hidden_files(directory)) {
      struct stat info {};
      if (::stat((directory + "/" + name).c_str(), &info) != 0 || info.st_size < bytes) continue;
      if (!run.pause()) return std::nullopt;
      if (std::filesystem::exists(directory + "/" + name)) return name;
      run.resume();
      return std::nullopt;
    }
  }
  return std::nullopt;
}

class FinalWritesInterrupted : public testing::TestWithParam<InterruptCase> {};

// The run is stopped once its new weight file holds a share of the weights
// (none, or half), the signal is sent and the run goes on: an interrupt
// that comes while the final writes are under way.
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
  const off_t share = static_cast<off_t>(old_weights.size() * static_cast<std::size_t>(c.percent_written) / 100);
  std::optional<std::string> caught = stopped_at_hidden_bytes(run, dir.path(), share);
  run.signal(c.signal_number);
  if (caught) run.resume();
  Result result = run.finish(/*keep_input=*/true);
  if (!caught) GTEST_SKIP() << "the final writes were never caught under way";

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

INSTANTIATE_TEST_SUITE_P(Signals, FinalWritesInterrupted,
                         testing::Values(InterruptCase{"ControlCAtOnce", SIGINT, "control-C", 0, 0},
                                         InterruptCase{"ControlCLater", SIGINT, "control-C", 0, 50},
                                         InterruptCase{"ControlBreakAtOnce", SIGQUIT, "control-BREAK", 0, 0},
                                         InterruptCase{"ControlBreakLater", SIGQUIT, "control-BREAK", 0, 50},
                                         InterruptCase{"MenuCloseAtOnce", SIGHUP, "menu-CLOSE", 0, 0},
                                         InterruptCase{"MenuCloseLater", SIGHUP, "menu-CLOSE", 0, 50},
                                         InterruptCase{"TerminateAtOnce", SIGTERM, "unknown", 0, 0},
                                         InterruptCase{"TerminateLater", SIGTERM, "unknown", 0, 50}),
                         [](const testing::TestParamInfo<InterruptCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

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

// --- written in place: the old weights, or the whole new ones ----------------

// The weight file of a run with random weights, as an uninterrupted run in a
// directory of its own writes it.
const std::string& random_weight_file() {
  static const std::string weights = [] {
    ScratchDir other;
    return trained_weight_file(other);
  }();
  return weights;
}

// The directory of a run in `setting`: the files a run as the user nobody
// writes are given to it beforehand, since it may not make them.
void prepare_for(const InPlaceSetting& setting, const std::string& directory) {
  prepare(directory);
  if (!setting.options.unprivileged) return;
  for (const char* name : {"train.rep", "error.dat"}) {
    std::string path = directory + "/" + name;
    std::ofstream(path, std::ios::binary) << "";
    ::chown(path.c_str(), 65534, 65534);
  }
}

std::string kind_name(const testing::TestParamInfo<InPlace>& info) { return name_of(info.param); }

class FinalWritesInPlace : public testing::TestWithParam<InPlace> {};

TEST_P(FinalWritesInPlace, InterruptedLeaveTheOldWeightsOrTheWholeNewOnes) {
  ScratchDir source;
  const std::string old_weights = trained_weight_file(source);
  const std::string new_weights = continued_weight_file(old_weights);
  for (InterruptCase c : {InterruptCase{"ControlCAtOnce", SIGINT, "control-C", 30, 0},
                          InterruptCase{"TerminateLater", SIGTERM, "unknown", 400, 50}}) {
    ScratchDir dir;
    InPlaceSetting setting(GetParam(), dir.path(), "FinalWeights.dat", old_weights);
    if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
    prepare_for(setting, dir.path());
    Options options = setting.options;
    options.input = "train.par\n2\n";
    options.keep_input_open = true;
    ProgramRun run(QUENDAR_PATH, {}, options);
    ASSERT_TRUE(run.wait_for_output("--TRAINING COMPLETED !!--")) << run.finish().errors;
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delay_ms));
    run.signal(c.signal_number);
    Result result = run.finish(/*keep_input=*/true);
    if (result.exit_status == 0) continue;  // the run was faster than the interrupt
    EXPECT_EQ(result.exit_status, 128 + c.signal_number) << c.name << ": " << result.errors;
    EXPECT_EQ(result.errors, std::string("forrtl: error (200): program aborting due to ") + c.event + " event\n");
    const std::string after = read_file(setting.watched());
    EXPECT_TRUE(after == old_weights || after == new_weights)
        << c.name << ": neither the old weight file nor the complete new one (" << after.size() << " bytes)";
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{}) << c.name;
  }
}

// The old weight file and the new one do not both fit: the run ends with
// the write error before the old weights change.
TEST_P(FinalWritesInPlace, OnAFullFileSystemLeaveTheOldWeightFile) {
  const std::string& new_weights = random_weight_file();
  // Room for the files of the run but not for the new weights beside the
  // old ones (a short file of other bytes, so that any change shows).
  SmallFileSystem fs(new_weights.size() / 2);
  if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string old_weights(64 * 1024, 'o');
  InPlaceSetting setting(GetParam(), fs.path(), "FinalWeights.dat", old_weights);
  if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
  ScratchDir elsewhere;
  prepare(elsewhere.path());
  std::filesystem::copy_file(elsewhere.file("train.par"), fs.file("train.par"));
  std::filesystem::create_symlink(elsewhere.file("train.pat"), fs.file("train.pat"));
  std::filesystem::create_symlink(elsewhere.file("train.rep"), fs.file("train.rep"));
  if (setting.options.unprivileged) {
    std::ofstream(fs.file("error.dat")) << "";
    ::chown(fs.file("error.dat").c_str(), 65534, 65534);
    std::ofstream(elsewhere.file("train.rep")) << "";
    ::chown(elsewhere.file("train.rep").c_str(), 65534, 65534);
    ::chmod(elsewhere.path().c_str(), 0755);
  }
  Options options = setting.options;
  options.input = "train.par\n1\n";
  Result result = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(result.errors,
            severe_report(ENOSPC, 38, "error during write, unit 8, file " + fs.file("FinalWeights.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_TRUE(read_file(setting.watched()) == old_weights) << "the old weight file was lost";
  EXPECT_EQ(hidden_files(fs.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, FinalWritesInPlace,
                         testing::Values(InPlace::hard_link, InPlace::mount_point, InPlace::append_only_directory,
                                         InPlace::unwritable_directory),
                         kind_name);

// An interrupt, and a second one, while the new weights are copied over
// the old file: the run is stopped once the copy has begun, the signals are
// sent, and it goes on to the end of the copy before it reports.
class FinalWritesCopyInterrupted : public testing::TestWithParam<InPlace> {};

TEST_P(FinalWritesCopyInterrupted, WaitsUntilTheNewWeightsAreAllThere) {
  const std::string& new_weights = random_weight_file();
  const std::string old_weights(new_weights.size() + 4096, 'o');
  bool caught_under_way = false;
  for (int attempt = 0; attempt < 5 && !caught_under_way; ++attempt) {
    ScratchDir dir;
    InPlaceSetting setting(GetParam(), dir.path(), "FinalWeights.dat", old_weights);
    if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
    prepare(dir.path());
    Options options = setting.options;
    options.input = "train.par\n1\n";
    options.keep_input_open = true;
    ProgramRun run(QUENDAR_PATH, {}, options);
    std::optional<bool> caught = interrupt_during_the_copy(run, setting.watched(), 'o', {old_weights, new_weights});
    ASSERT_TRUE(caught) << run.finish().errors;
    Result result = run.finish(/*keep_input=*/true);
    const std::string report = "forrtl: error (200): program aborting due to control-C event\n";
    // Seen under way is not yet interrupted under way: on a busy machine the
    // copy, the rest of the run and its end can all come before the signal
    // is taken. A run that ended by itself never saw the interrupt; any other
    // end is the interrupt's, with its report.
    const bool ended_by_itself = result.exit_status == 0 && result.errors.empty();
    EXPECT_TRUE(ended_by_itself || (result.exit_status == 128 + SIGINT && result.errors == report))
        << result.exit_status << ": " << result.errors;
    caught_under_way = *caught && !ended_by_itself;
    EXPECT_TRUE(read_file(setting.watched()) == new_weights) << "the copy in place was cut short";
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  }
  if (!caught_under_way) GTEST_SKIP() << "the copy in place was never caught under way in five runs";
}

INSTANTIATE_TEST_SUITE_P(Kinds, FinalWritesCopyInterrupted, testing::Values(InPlace::hard_link, InPlace::mount_point),
                         kind_name);

// --- the directory and what runs leave in it ------------------------------------

// Waits until a hidden file appears in `directory`: the final writes have
// begun to gather the new weights.
bool wait_for_hidden_file(ProgramRun& run, const std::string& directory) {
  auto deadline = std::chrono::steady_clock::now() + hang_limit;
  while (hidden_files(directory).empty()) {
    if (run.ended() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The working directory renamed during the final writes: the new weight
// file still takes the old one's place there, and nothing is left beside it.
TEST(FinalWrites, InADirectoryMovedMeanwhileReplaceTheWeightFile) {
  ScratchDir parent;
  std::string before = parent.file("before");
  std::filesystem::create_directory(before);
  prepare(before);
  std::ofstream(before + "/FinalWeights.dat", std::ios::binary) << "old weights\r\n";
  ino_t old_inode = inode_of(before + "/FinalWeights.dat");
  Options options(before);
  options.input = "train.par\n1\n";
  ProgramRun run(QUENDAR_PATH, {}, options);
  ASSERT_TRUE(wait_for_hidden_file(run, before)) << run.finish().errors;
  std::filesystem::rename(before, parent.file("after"));
  Result result = run.finish();
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  std::string after = parent.file("after");
  EXPECT_TRUE(read_file(after + "/FinalWeights.dat") == random_weight_file()) << "not the new weights";
  EXPECT_NE(inode_of(after + "/FinalWeights.dat"), old_inode) << "written in place, not replaced";
  EXPECT_EQ(hidden_files(after), std::vector<std::string>{});
}

// The hidden files that appeared in `directory` since `before`.
std::vector<std::string> new_hidden_files(const std::string& directory, const std::vector<std::string>& before) {
  std::vector<std::string> appeared;
  for (const std::string& name : hidden_files(directory))
    if (std::find(before.begin(), before.end(), name) == before.end()) appeared.push_back(name);
  return appeared;
}

// The record I/O driver making StoppedWeights.dat in `directory` as a stop
// does: one record written, then it says "ready" and waits.
std::unique_ptr<ProgramRun> writing_stopped_weights(const std::string& directory) {
  Options options(directory);
  options.keep_input_open = true;
  auto run = std::make_unique<ProgramRun>(
      DRIVER_PATH, std::vector<std::string>{"new 3 StoppedWeights.dat", "write 3 1.0", "write 6 ready", "read 5"},
      options);
  return run->wait_for_output("ready\r\n") ? std::move(run) : nullptr;
}

// Where the weight file stands: in the run's directory, or where a symbolic
// link FinalWeights.dat -> ../shared/model.w points.
struct KilledCase {
  const char* name;
  bool weight_file_is_a_link;
  std::vector<std::string> look_alikes;  // a user's files, relative to the run's directory
};

void PrintTo(const KilledCase& c, std::ostream* out) { *out << c.name; }

class FinalWritesKilled : public testing::TestWithParam<KilledCase> {};

// A run killed during its final writes leaves its hidden file; the next run
// in the directory removes it when it connects the weight file, with what
// a run killed while it wrote its stopped weights left, and nothing else:
// a live run's file and a user's files of the same form stay.
TEST_P(FinalWritesKilled, LeaveAHiddenFileThatOnlyTheNextRunRemoves) {
  const KilledCase& c = GetParam();
  ScratchDir top;
  const std::string run_directory = top.file("run");
  std::filesystem::create_directory(run_directory);
  std::string weights_directory = run_directory;
  if (c.weight_file_is_a_link) {
    weights_directory = top.file("shared");
    std::filesystem::create_directory(weights_directory);
    std::filesystem::create_symlink("../shared/model.w", run_directory + "/FinalWeights.dat");
  }
  prepare(run_directory);
  {
    Options options(run_directory);
    options.input = "train.par\n1\n";
    ProgramRun killed(QUENDAR_PATH, {}, options);
    ASSERT_TRUE(wait_for_hidden_file(killed, weights_directory)) << killed.finish().errors;
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.finish().signal, SIGKILL);
  }
  const std::vector<std::string> left = hidden_files(weights_directory);
  ASSERT_EQ(left.size(), 1u);
  // The stopped weights' new file of a run killed while it wrote them, and
  // one that a live run is writing.
  std::vector<std::string> before = hidden_files(run_directory);
  {
    std::unique_ptr<ProgramRun> killed = writing_stopped_weights(run_directory);
    ASSERT_TRUE(killed);
    killed->signal(SIGKILL);
    killed->finish(/*keep_input=*/true);
  }
  const std::vector<std::string> left_stopped = new_hidden_files(run_directory, before);
  ASSERT_EQ(left_stopped.size(), 1u);
  before = hidden_files(run_directory);
  std::unique_ptr<ProgramRun> live = writing_stopped_weights(run_directory);
  ASSERT_TRUE(live);
  const std::vector<std::string> live_file = new_hidden_files(run_directory, before);
  ASSERT_EQ(live_file.size(), 1u);
  for (const std::string& name : c.look_alikes)
    std::ofstream(run_directory + "/" + name, std::ios::binary) << "a user's notes\n";

  // A run that ends at once, at the RANDOMIZE answer, after its connections.
  Options options(run_directory);
  options.input = "train.par\n";
  Result next = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(next.exit_status, 24) << next.errors;
  EXPECT_FALSE(std::filesystem::exists(weights_directory + "/" + left[0])) << left[0];
  EXPECT_FALSE(std::filesystem::exists(run_directory + "/" + left_stopped[0])) << left_stopped[0];
  EXPECT_TRUE(std::filesystem::exists(run_directory + "/" + live_file[0])) << "a live run's file was removed";
  for (const std::string& name : c.look_alikes)
    EXPECT_EQ(read_file(run_directory + "/" + name), "a user's notes\n") << name;
  live->send_input("go\n");
  EXPECT_EQ(live->finish().exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Places, FinalWritesKilled,
                         testing::Values(KilledCase{"BesideTheWeightFile",
                                                    false,
                                                    {".FinalWeights.dat.backup", ".FinalWeights.dat.v2",
                                                     ".StoppedWeights.dat.notes1", ".StoppedWeights.dat.Ab3dE9"}},
                                         KilledCase{"WhereALinkPoints",
                                                    true,
                                                    {"../shared/.model.w.2024ab", "../shared/.model.w.backup",
                                                     ".FinalWeights.dat.backup", ".StoppedWeights.dat.notes1"}}),
                         [](const testing::TestParamInfo<KilledCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// rsync copies a file to a hidden temporary of the same form,
// ".StoppedWeights.dat.XXXXXX", and renames it at the end: a run that
// starts in the directory meanwhile leaves it alone, and the copy arrives.
TEST(StartOfARun, LeavesAnRsyncIntoItsDirectoryAlone) {
  ScratchDir source;
  ScratchDir dir;
  prepare(dir.path());
  // A file named as rsync names its temporary, in every case.
  dir.write(".StoppedWeights.dat.uiHq7u", "rsync's temporary");
  Result next = run_program(dir, QUENDAR_PATH, "train.par\n");
  EXPECT_EQ(next.exit_status, 24) << next.errors;
  EXPECT_EQ(dir.read(".StoppedWeights.dat.uiHq7u"), "rsync's temporary");
  std::filesystem::remove(dir.file(".StoppedWeights.dat.uiHq7u"));

  if (::system("command -v rsync > /dev/null 2>&1") != 0) GTEST_SKIP() << "rsync is not installed";
  // 4 MB at 2 MB/s: the temporary stays a while.
  std::string weights;
  for (int i = 0; i < 160'000; ++i) weights += "  -5.580020      -6.135150    \r\n";
  source.write("StoppedWeights.dat", weights);
  Options copy_options(dir.path());
  ProgramRun copy("/bin/sh",
                  {"-c", "exec rsync --bwlimit=2000 " + source.file("StoppedWeights.dat") + " " + dir.path() + "/"},
                  copy_options);
  auto deadline = std::chrono::steady_clock::now() + hang_limit;
  bool under_way = false;
  while (!copy.ended() && std::chrono::steady_clock::now() < deadline) {
    for (const std::string& name : hidden_files(dir.path()))
      under_way = under_way || name.starts_with(".StoppedWeights.dat.");
    if (under_way) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (under_way) {
    Result started = run_program(dir, QUENDAR_PATH, "train.par\n");
    EXPECT_EQ(started.exit_status, 24) << started.errors;
  }
  Result copied = copy.finish();
  EXPECT_EQ(copied.exit_status, 0) << copied.errors;
  EXPECT_TRUE(dir.read("StoppedWeights.dat") == weights) << "the copy did not arrive";
  if (!under_way) GTEST_SKIP() << "rsync's temporary was never seen under way";
}

// The new weight file's name is put on the disk too: the directory is
// synced after the rename, and a sync that fails ends the run with the
// write error. The first fsync of the run is the new weight file's, the
// second its directory's.
TEST(FinalWrites, FailingSyncOfTheDirectoryEndsWithAWriteError) {
  ScratchDir reference;
  ScratchDir dir;
  for (const ScratchDir* d : {&reference, &dir})
    for (const char* name : {"Quendar.Par", "LogicGates.Pat"})
      std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + name, d->file(name));
  ASSERT_EQ(run_program(reference, QUENDAR_PATH, "Quendar.Par\n1\n").exit_status, 0);
  std::optional<std::vector<std::string>> traced = with_failing_fsync(2, QUENDAR_PATH);
  if (!traced) GTEST_SKIP() << "strace is not installed or may not trace here";
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  Result result =
      ProgramRun(traced->front(), std::vector<std::string>(traced->begin() + 1, traced->end()), options).finish();
  EXPECT_EQ(result.errors, severe_report(EIO, 38, "error during write, unit 8, file " + dir.file("FinalWeights.dat")));
  EXPECT_EQ(result.exit_status, 38);
  // Renamed already: the new weights have the name, which may not last.
  EXPECT_EQ(dir.read("FinalWeights.dat"), reference.read("FinalWeights.dat"));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

// The weight file's user attributes and access ACL stay with the new weights.
TEST(FinalWrites, KeepTheWeightFilesAttributes) {
  ScratchDir dir;
  prepare(dir.path());
  const std::string path = dir.file("FinalWeights.dat");
  std::ofstream(path, std::ios::binary) << "old weights\r\n";
  if (::setxattr(path.c_str(), "user.run", "grid 7", 6, 0) != 0)
    GTEST_SKIP() << "this file system takes no user attributes";
  ino_t old_inode = inode_of(path);
  Result result = run_program(dir, QUENDAR_PATH, "train.par\n1\n");
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  EXPECT_NE(inode_of(path), old_inode) << "not replaced";
  EXPECT_TRUE(read_file(path) == random_weight_file());
  char value[16];
  ssize_t size = ::getxattr(path.c_str(), "user.run", value, sizeof value);
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(std::max<ssize_t>(size, 0))), "grid 7");
}

}  // namespace
