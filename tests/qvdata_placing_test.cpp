// The five files of an import take their names together or not at all: a
// name that cannot be replaced, a signal at any moment, or a directory that
// keeps its files leave every old entry as it was (or the whole new set),
// and no hidden file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_injection.h"
#include "program_run.h"
#include "record_io/interrupt_signals.h"
#include "scratch_dir.h"

namespace {

using namespace test_support;

const std::vector<std::string> output_names = {"t.Pat", "t.Par", "t_test.dat", "t_test.Par", "t.qvdata"};

// A table of `rows` rows: four measurements around the class's number, then
// the class x, y or z.
std::string table(int rows, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> spread(0.0, 1.0);
  std::string csv = "a,b,c,d,class\n";
  for (int row = 0; row < rows; ++row) {
    const int k = row % 3;
    for (int i = 0; i < 4; ++i) csv += std::to_string(static_cast<int>((k + spread(random)) * 1000) / 1000.0) + ",";
    csv += std::string(1, "xyz"[k]) + "\n";
  }
  return csv;
}

std::vector<std::string> import_arguments(const std::string& csv, bool force) {
  std::vector<std::string> arguments = {"import", csv,      "--class", "5",        "--split",
                                        "0.2",    "--seed", "1",       "--output", "t"};
  if (force) arguments.push_back("--force");
  return arguments;
}

Result run_qvdata(const std::string& directory, const std::vector<std::string>& arguments) {
  return ProgramRun(QVDATA_PATH, arguments, Options(directory)).finish();
}

// The console without the import's notes on the table ("t.csv:5: note: ...").
std::string without_notes(const std::string& output) {
  std::string kept;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);)
    if (line.find(": note: ") == std::string::npos) kept += line + "\n";
  return kept;
}

// What a directory entry is, as a test compares it: a file's bytes, a link's
// target, or a directory.
struct Entry {
  enum Kind { none, file, link, directory } kind = none;
  std::string content;
  bool operator==(const Entry&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
  static const char* const kinds[] = {"nothing", "a file", "a link", "a directory"};
  return out << kinds[e.kind] << " (" << e.content.size() << " bytes)";
}

Entry entry_at(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  if (S_ISLNK(info.st_mode)) return {Entry::link, std::filesystem::read_symlink(path).string()};
  if (S_ISDIR(info.st_mode)) return {Entry::directory, {}};
  return {Entry::file, read_file(path)};
}

std::map<std::string, Entry> outputs_in(const std::string& directory) {
  std::map<std::string, Entry> entries;
  for (const std::string& name : output_names) entries[name] = entry_at(directory + "/" + name);
  return entries;
}

// The entries in `directory` whose names begin with a period, those
// beneath the outputs that are directories included.
std::vector<std::string> hidden_entries(const std::string& directory) {
  std::vector<std::string> hidden = hidden_files(directory);
  for (const std::string& name : output_names)
    if (std::filesystem::is_directory(directory + "/" + name) && !std::filesystem::is_symlink(directory + "/" + name))
      for (const std::string& inner : hidden_files(directory + "/" + name)) hidden.push_back(name + "/" + inner);
  return hidden;
}

// --- A name that cannot be replaced --------------------------------------------

// What stands at the outputs before a --force import that cannot replace
// one of them.
struct RefusedCase {
  const char* name;
  std::function<void(const std::string& directory)> set_up;
  const char* immutable;    // an output marked immutable (chattr +i), or none
  std::string failed_line;  // the error line
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ImportForcedOverANameItCannotReplace : public testing::TestWithParam<RefusedCase> {};

// Every old entry stays as it was, a link by an output's name included,
// and the console says truly that nothing was written.
TEST_P(ImportForcedOverANameItCannotReplace, LeavesEveryOldEntry) {
  const RefusedCase& c = GetParam();
  ScratchDir dir;
  dir.write("old.csv", table(30, 1));
  ASSERT_EQ(run_qvdata(dir.path(), import_arguments("old.csv", false)).exit_status, 0);
  dir.write("t.csv", table(45, 2));
  c.set_up(dir.path());
  std::optional<ImmutableFile> immutable;
  if (c.immutable != nullptr) {
    immutable.emplace(dir.file(c.immutable));
    if (!immutable->marked())
      GTEST_SKIP() << "marking a file immutable (chattr +i) needs root and a file system that keeps the mark";
  }
  const std::map<std::string, Entry> before = outputs_in(dir.path());
  Result result = run_qvdata(dir.path(), import_arguments("t.csv", true));
  EXPECT_EQ(result.exit_status, 1) << result.output << result.errors;
  EXPECT_EQ(without_notes(result.output), c.failed_line + "\nqvdata: nothing written: 1 error\n");
  const std::map<std::string, Entry> after = outputs_in(dir.path());
  for (const std::string& name : output_names) EXPECT_EQ(after.at(name), before.at(name)) << name;
  EXPECT_EQ(hidden_entries(dir.path()), std::vector<std::string>{});
}

void nothing_more(const std::string&) {}

// A directory in place of the record.
void directory_at_the_record(const std::string& d) {
  std::filesystem::remove(d + "/t.qvdata");
  std::filesystem::create_directory(d + "/t.qvdata");
}

INSTANTIATE_TEST_SUITE_P(Names, ImportForcedOverANameItCannotReplace,
                         testing::Values(
                             // Refused when the names are looked at, before any is taken.
                             RefusedCase{"DirectoryAtTheRecord", directory_at_the_record, nullptr,
                                         "t.qvdata: error: cannot be written: Is a directory"},
                             // Refused when its turn comes: the names before it are given back.
                             RefusedCase{"ImmutableParameterFile", nothing_more, "t.Par",
                                         "t.Par: error: cannot be written: Operation not permitted"},
                             RefusedCase{"ImmutableRecord", nothing_more, "t.qvdata",
                                         "t.qvdata: error: cannot be written: Operation not permitted"},
                             // A dangling link counts as a name taken, and a rollback gives it back.
                             RefusedCase{"DanglingLinkBeforeAnImmutableRecord",
                                         [](const std::string& d) {
                                           std::filesystem::remove(d + "/t.Pat");
                                           std::filesystem::create_symlink("nowhere/t.Pat", d + "/t.Pat");
                                         },
                                         "t.qvdata", "t.qvdata: error: cannot be written: Operation not permitted"},
                             RefusedCase{"DanglingLinkBeforeADirectory",
                                         [](const std::string& d) {
                                           std::filesystem::remove(d + "/t.Par");
                                           std::filesystem::create_symlink("gone.Par", d + "/t.Par");
                                           directory_at_the_record(d);
                                         },
                                         nullptr, "t.qvdata: error: cannot be written: Is a directory"},
                             // Names that were free before stay free.
                             RefusedCase{"FreeNamesBeforeAnImmutableRecord",
                                         [](const std::string& d) {
                                           for (const char* name : {"t.Pat", "t_test.dat", "t_test.Par"})
                                             std::filesystem::remove(d + "/" + name);
                                         },
                                         "t.qvdata", "t.qvdata: error: cannot be written: Operation not permitted"}),
                         [](const testing::TestParamInfo<RefusedCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// A link by an output's name is replaced by the file, never followed, with
// --force; without it, it is a name taken.
TEST(ImportPlacing, ReplacesALinkByAnOutputsNameAndNeverFollowsIt) {
  ScratchDir dir;
  dir.write("t.csv", table(30, 1));
  std::filesystem::create_symlink("nowhere/t.Pat", dir.file("t.Pat"));
  dir.write("mine.Par", "a user's own file\n");
  std::filesystem::create_symlink("mine.Par", dir.file("t.Par"));
  Result refused = run_qvdata(dir.path(), import_arguments("t.csv", false));
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(without_notes(refused.output),
            "t.Pat: error: exists already; give --force to overwrite it\n"
            "t.Par: error: exists already; give --force to overwrite it\n"
            "qvdata: nothing written: 2 errors\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("t.Pat")));
  Result forced = run_qvdata(dir.path(), import_arguments("t.csv", true));
  EXPECT_EQ(forced.exit_status, 0) << forced.output;
  EXPECT_EQ(entry_at(dir.file("t.Pat")).kind, Entry::file);
  EXPECT_EQ(entry_at(dir.file("t.Par")).kind, Entry::file);
  EXPECT_EQ(dir.read("mine.Par"), "a user's own file\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
  EXPECT_EQ(hidden_entries(dir.path()), std::vector<std::string>{});
}

// The new names are put on the disk before the old files go: a sync of the
// directory that fails gives every name back what it had. The five files
// are synced first, then the directory.
TEST(ImportPlacing, FailingSyncOfTheDirectoryLeavesTheOldFiles) {
  ScratchDir dir;
  dir.write("old.csv", table(30, 1));
  ASSERT_EQ(run_qvdata(dir.path(), import_arguments("old.csv", false)).exit_status, 0);
  dir.write("t.csv", table(45, 2));
  const std::map<std::string, Entry> before = outputs_in(dir.path());
  std::optional<std::vector<std::string>> traced = with_failing_fsync(6, QVDATA_PATH, import_arguments("t.csv", true));
  if (!traced) GTEST_SKIP() << "strace is not installed or may not trace here";
  Result result =
      ProgramRun(traced->front(), std::vector<std::string>(traced->begin() + 1, traced->end()), Options(dir.path()))
          .finish();
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(without_notes(result.output),
            "t.Pat: error: cannot be written: Input/output error\nqvdata: nothing written: 1 error\n");
  EXPECT_EQ(outputs_in(dir.path()), before);
  EXPECT_EQ(hidden_entries(dir.path()), std::vector<std::string>{});
}

// --- A directory that keeps its files --------------------------------------------

// A directory marked append-only takes new names but gives none up: the
// import's files take free names directly, never by a hidden name, and a
// name taken cannot be replaced there.
TEST(ImportPlacing, InAnAppendOnlyDirectoryLeavesNoHiddenFile) {
  ScratchDir dir;
  dir.write("t.csv", table(30, 1));
  Result first;
  Result forced;
  Result again;
  std::map<std::string, Entry> written;
  std::vector<std::string> hidden_after_first;
  {
    AppendOnlyDirectory append_only(dir.path());
    if (!append_only.marked())
      GTEST_SKIP() << "marking a directory append-only needs root and a file system that keeps the mark";
    first = run_qvdata(dir.path(), import_arguments("t.csv", false));
    hidden_after_first = hidden_entries(dir.path());
    written = outputs_in(dir.path());
    forced = run_qvdata(dir.path(), import_arguments("t.csv", true));
    again = run_qvdata(dir.path(), import_arguments("t.csv", false));
  }
  EXPECT_EQ(first.exit_status, 0) << first.output;
  EXPECT_EQ(hidden_after_first, std::vector<std::string>{});
  for (const std::string& name : output_names) EXPECT_EQ(written.at(name).kind, Entry::file) << name;
  EXPECT_EQ(forced.exit_status, 1);
  EXPECT_EQ(without_notes(forced.output),
            "t.Pat: error: cannot be written: Operation not permitted\nqvdata: nothing written: 1 error\n");
  EXPECT_EQ(again.exit_status, 1);
  EXPECT_EQ(outputs_in(dir.path()), written);
  EXPECT_EQ(hidden_entries(dir.path()), std::vector<std::string>{});
}

// --- A signal at any moment ------------------------------------------------------

// Each interrupt signal, caught while the import's hidden files are being
// written (the run stopped once they are seen): qvdata removes them, leaves
// the old files and ends by the signal itself, with no report.
class ImportInterruptedWhileWriting : public testing::TestWithParam<record_io::InterruptSignal> {};

TEST_P(ImportInterruptedWhileWriting, EndsByTheSignalLeavingTheOldFiles) {
  ScratchDir dir;
  dir.write("old.csv", table(30, 1));
  ASSERT_EQ(run_qvdata(dir.path(), import_arguments("old.csv", false)).exit_status, 0);
  dir.write("t.csv", table(20'000, 2));
  const std::map<std::string, Entry> old_files = outputs_in(dir.path());
  Options options(dir.path());
  options.limits = {{RLIMIT_CORE, 0}};  // SIGQUIT's core dump
  ProgramRun run(QVDATA_PATH, import_arguments("t.csv", true), options);
  auto deadline = std::chrono::steady_clock::now() + hang_limit;
  while (hidden_entries(dir.path()).empty() && !run.ended() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  const bool stopped = run.pause();
  const bool caught = stopped && !hidden_entries(dir.path()).empty();
  run.signal(GetParam().number);
  if (stopped) run.resume();
  Result result = run.finish();
  if (!caught) GTEST_SKIP() << "the import's hidden files were never seen under way";
  EXPECT_EQ(result.signal, GetParam().number) << result.exit_status << ": " << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(outputs_in(dir.path()), old_files);
  EXPECT_EQ(hidden_entries(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ImportInterruptedWhileWriting, testing::ValuesIn(record_io::interrupt_signals),
                         [](const testing::TestParamInfo<record_io::InterruptSignal>& case_info) {
                           return std::string(case_info.param.name);
                         });

// SIGTERM at random moments of a --force import of a 20,000-row table over
// the files of an import of 10,000 rows: each trial leaves the old files or
// the new ones, all five, and no hidden file. Under the address sanitizer
// every run is much slower: fewer trials.
#if defined(__SANITIZE_ADDRESS__)
constexpr int signal_trials = 40;
#else
constexpr int signal_trials = 300;
#endif

TEST(ImportInterrupted, LeavesTheOldFilesOrTheNewOnesNeverAMix) {
  ScratchDir top;
  top.write("old.csv", table(10'000, 1));
  top.write("t.csv", table(20'000, 2));
  const std::string old_table = top.file("old.csv");
  const std::string new_table = top.file("t.csv");
  // The old set: the smaller table's, under the same names.
  std::filesystem::create_directory(top.file("old"));
  ASSERT_EQ(run_qvdata(top.file("old"), import_arguments(old_table, false)).exit_status, 0);
  const std::map<std::string, Entry> old_files = outputs_in(top.file("old"));
  std::filesystem::create_directory(top.file("new"));
  for (const auto& [name, entry] : old_files) top.write("new/" + name, entry.content);
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_qvdata(top.file("new"), import_arguments(new_table, true)).exit_status, 0);
  const auto import_time = std::chrono::steady_clock::now() - started;
  const std::map<std::string, Entry> new_files = outputs_in(top.file("new"));
  for (const std::string& name : output_names)
    ASSERT_NE(old_files.at(name), new_files.at(name)) << name << " is the same in both sets";

  // The moments span the whole import, and a little after it.
  const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(import_time) * 11 / 10;
  std::mt19937 random(20270105u);
  std::uniform_int_distribution<std::int64_t> moment(0, longest.count());
  int old_kept = 0, new_by_the_signal = 0, new_completed = 0;
  // A few trials at a time, each in a directory of its own.
  constexpr int side_by_side = 4;
  for (int first = 0; first < signal_trials; first += side_by_side) {
    struct Trial {
      int number;
      std::string directory;
      std::unique_ptr<ProgramRun> run;
      std::chrono::steady_clock::time_point signal_at;
    };
    std::vector<Trial> trials;
    for (int trial = first; trial < std::min(first + side_by_side, signal_trials); ++trial) {
      const std::string name = "trial" + std::to_string(trial);
      std::filesystem::create_directory(top.file(name));
      for (const auto& [file, entry] : old_files) top.write(name + "/" + file, entry.content);
      auto run = std::make_unique<ProgramRun>(QVDATA_PATH, import_arguments(new_table, true), Options(top.file(name)));
      trials.push_back({trial, top.file(name), std::move(run),
                        std::chrono::steady_clock::now() + std::chrono::microseconds(moment(random))});
    }
    std::vector<Trial*> by_moment;
    for (Trial& t : trials) by_moment.push_back(&t);
    std::sort(by_moment.begin(), by_moment.end(), [](Trial* a, Trial* b) { return a->signal_at < b->signal_at; });
    for (Trial* t : by_moment) {
      std::this_thread::sleep_until(t->signal_at);
      t->run->signal(SIGTERM);
    }
    for (Trial& t : trials) {
      Result result = t.run->finish();
      const std::map<std::string, Entry> left = outputs_in(t.directory);
      const bool all_old = left == old_files;
      const bool all_new = left == new_files;
      EXPECT_TRUE(all_old || all_new) << "trial " << t.number << ": a mix of the old files and the new ones";
      EXPECT_EQ(hidden_entries(t.directory), std::vector<std::string>{}) << "trial " << t.number;
      EXPECT_TRUE(result.signal == SIGTERM || (result.exit_status == 0 && all_new))
          << "trial " << t.number << ": exit status " << result.exit_status << ", signal " << result.signal << "\n"
          << result.errors;
      // qvdata ends by the signal itself, with no report.
      if (result.signal == SIGTERM) {
        EXPECT_EQ(result.errors, "") << "trial " << t.number;
      }
      old_kept += all_old;
      new_by_the_signal += all_new && result.signal == SIGTERM;
      new_completed += all_new && result.exit_status == 0;
      std::filesystem::remove_all(t.directory);
    }
  }
  std::cout << "of " << signal_trials << " trials: " << old_kept << " left the old files, " << new_by_the_signal
            << " the new ones with the signal landing while they were placed or after, " << new_completed
            << " the new ones with the import done first\n";
}

}  // namespace
