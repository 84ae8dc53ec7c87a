// A new file of the run's own appears under its name only once it is
// complete: until then its records go to a hidden file beside the name, and
// an interrupt, a failure or the program end remove that file and leave the
// name as it was. An earlier file, or a link, by the name is replaced in one
// step and nothing of it is copied.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "driver_run.h"
#include "fault_injection.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

const std::string earlier = "earlier one\r\nearlier two\r\n";

Options waiting_in(const ScratchDir& dir) {
  Options options(dir.path());
  options.keep_input_open = true;
  return options;
}

// A run that makes s.dat: one record written, then it says "ready" and waits
// in a console read; after it, a second record and the completion.
DriverRun start_half_written(const ScratchDir& dir) {
  return DriverRun({"new 3 s.dat", "write 3 new one", "write 6 ready", "read 5", "write 3 new two", "complete-new 3",
                    "write 6 done"},
                   waiting_in(dir));
}

mode_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

struct stat lstat_of(const std::string& path) {
  struct stat info {};
  ::lstat(path.c_str(), &info);
  return info;
}

TEST(NewFile, AppearsOnlyWhenComplete) {
  ScratchDir dir;
  DriverRun run = start_half_written(dir);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  EXPECT_FALSE(dir.exists("s.dat"));
  std::vector<std::string> hidden = hidden_files(dir.path());
  ASSERT_EQ(hidden.size(), 1u);
  // ".s.dat." and six letters or digits.
  ASSERT_EQ(hidden[0].size(), std::string(".s.dat.XXXXXX").size()) << hidden[0];
  EXPECT_TRUE(hidden[0].starts_with(".s.dat.")) << hidden[0];
  EXPECT_EQ(dir.read(hidden[0]), records({"new one"}));
  // The run holds its lock, so that no other run takes it for abandoned.
  int fd = ::open(dir.file(hidden[0]).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the hidden file is not locked";
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(fd);

  run.send_input("go\n");
  Result result = run.finish();
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, records({"ready", "go", "done"}));
  EXPECT_EQ(dir.read("s.dat"), records({"new one", "new two"}));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  // A new file's mode: what the umask leaves of rw for everyone.
  EXPECT_EQ(lstat_of(dir.file("s.dat")).st_mode & 07777, 0666 & ~current_umask());
}

// What stands under the name before: replaced as a whole, never followed,
// never written in place, and nothing of it copied.
TEST(NewFile, ReplacesAnEarlierFileWithoutCopyingAnything) {
  ScratchDir dir;
  dir.write("s.dat", earlier);
  ASSERT_EQ(::chmod(dir.file("s.dat").c_str(), 0604), 0);
  bool marked = ::setxattr(dir.file("s.dat").c_str(), "user.note", "kept", 4, 0) == 0;
  ASSERT_EQ(::link(dir.file("s.dat").c_str(), dir.file("other.dat").c_str()), 0);
  Result result = run({"new 3 s.dat", "write 3 new", "complete-new 3"}, Options(dir.path()));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir.read("s.dat"), records({"new"}));
  EXPECT_EQ(dir.read("other.dat"), earlier) << "the earlier file was written in place";
  struct stat info = lstat_of(dir.file("s.dat"));
  EXPECT_EQ(info.st_nlink, 1u);
  EXPECT_EQ(info.st_mode & 07777, 0666 & ~current_umask());
  if (marked) {
    char value[16];
    EXPECT_LT(::getxattr(dir.file("s.dat").c_str(), "user.note", value, sizeof value), 0);
  }
}

TEST(NewFile, ReplacesASymbolicLinkInsteadOfFollowingIt) {
  ScratchDir dir;
  dir.write("target.dat", earlier);
  std::filesystem::create_symlink("target.dat", dir.file("s.dat"));
  std::filesystem::create_symlink("nowhere/missing.dat", dir.file("dangling.dat"));
  Result result =
      run({"new 3 s.dat", "write 3 new", "complete-new 3", "new 4 dangling.dat", "write 4 other", "complete-new 4"},
          Options(dir.path()));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("s.dat")));
  EXPECT_EQ(dir.read("s.dat"), records({"new"}));
  EXPECT_EQ(dir.read("target.dat"), earlier);
  EXPECT_FALSE(std::filesystem::is_symlink(dir.file("dangling.dat")));
  EXPECT_EQ(dir.read("dangling.dat"), records({"other"}));
  EXPECT_FALSE(dir.exists("nowhere"));
}

class NewFileInterrupted : public testing::TestWithParam<int> {};

TEST_P(NewFileInterrupted, LeavesTheEarlierFileAndNoHiddenOne) {
  ScratchDir dir;
  dir.write("s.dat", earlier);
  DriverRun run = start_half_written(dir);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  run.signal(GetParam());
  Result result = run.finish(/*keep_input=*/true);
  EXPECT_EQ(result.exit_status, 128 + GetParam());
  EXPECT_EQ(dir.read("s.dat"), earlier);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, NewFileInterrupted, testing::Values(SIGINT, SIGTERM));

struct EndCase {
  const char* name;
  std::string target;                   // the name given to the new file
  std::vector<std::string> statements;  // after the connection and a first record
  int exit_status;
  int system_error;
  std::string message;  // of the report line, before the path of `file`; empty for no report
  std::string file;     // empty for a report that names no file
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class NewFileNotCompleted : public testing::TestWithParam<EndCase> {};

TEST_P(NewFileNotCompleted, LeavesTheEarlierFileAndNoHiddenOne) {
  const EndCase& c = GetParam();
  ScratchDir dir;
  dir.write("s.dat", earlier);
  std::filesystem::create_directory(dir.file("d.dat"));
  std::vector<std::string> statements = {"new 3 " + c.target, "write 3 new one"};
  statements.insert(statements.end(), c.statements.begin(), c.statements.end());
  Result result = run(statements, Options(dir.path()));
  EXPECT_EQ(result.exit_status, c.exit_status);
  std::string report;
  if (!c.message.empty())
    report = severe_report(c.system_error, c.exit_status, c.message + (c.file.empty() ? "" : dir.file(c.file)));
  EXPECT_EQ(result.errors, report);
  EXPECT_EQ(dir.read("s.dat"), earlier);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("d.dat")));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, NewFileNotCompleted,
    testing::Values(
        EndCase{"FailingStatement", "s.dat", {"fail 3 38"}, 38, 0, "error during write, unit 3, file ", "s.dat"},
        EndCase{"FailingStatementOnAnotherUnit",
                "s.dat",
                {"connect 4 old missing.dat"},
                29,
                ENOENT,
                "file not found, unit 4, file ",
                "missing.dat"},
        EndCase{"ProgramEnd", "s.dat", {"write 3 new two"}, 0, 0, "", ""},
        EndCase{"Disconnection", "s.dat", {"disconnect 3"}, 0, 0, "", ""},
        EndCase{"RunOutOfMemory", "s.dat", {"fail-memory"}, 41, 0, "insufficient virtual memory", ""},
        // The rename is refused: the hidden file is removed, then reported.
        EndCase{
            "NameIsADirectory", "d.dat", {"complete-new 3"}, 38, EISDIR, "error during write, unit 3, file ", "d.dat"}),
    [](const testing::TestParamInfo<EndCase>& case_info) { return std::string(case_info.param.name); });

TEST(NewFile, BadNamesAreRefusedAtTheConnection) {
  ScratchDir dir;
  for (const char* name : {"sub/s.dat", "..", "."}) {
    Result result = run({std::string("new 3 ") + name}, Options(dir.path()));
    EXPECT_EQ(result.exit_status, 43) << name;
    EXPECT_EQ(result.errors, severe_report(0, 43, "file name specification error, unit 3, file " + dir.file(name)))
        << name;
  }
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

// The directory is held open from the connection: a directory moved
// meanwhile gets the file, and no hidden file stays in it.
TEST(NewFile, DirectoryMovedMeanwhileGetsTheFile) {
  ScratchDir parent;
  std::filesystem::create_directory(parent.file("before"));
  Options options(parent.file("before"));
  options.keep_input_open = true;
  DriverRun run({"new 3 s.dat", "write 3 new one", "write 6 ready", "read 5", "write 3 new two", "complete-new 3"},
                options);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  std::filesystem::rename(parent.file("before"), parent.file("after"));
  run.send_input("go\n");
  Result result = run.finish();
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(read_file(parent.file("after/s.dat")), records({"new one", "new two"}));
  EXPECT_EQ(hidden_files(parent.file("after")), std::vector<std::string>{});
}

TEST(NewFile, InterruptInAMovedDirectoryLeavesNoHiddenFile) {
  ScratchDir parent;
  std::filesystem::create_directory(parent.file("before"));
  Options options(parent.file("before"));
  options.keep_input_open = true;
  DriverRun run({"new 3 s.dat", "write 3 new one", "write 6 ready", "read 5"}, options);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  std::filesystem::rename(parent.file("before"), parent.file("after"));
  run.signal(SIGTERM);
  Result result = run.finish(/*keep_input=*/true);
  EXPECT_EQ(result.exit_status, 128 + SIGTERM);
  EXPECT_EQ(hidden_files(parent.file("after")), std::vector<std::string>{});
  EXPECT_FALSE(std::filesystem::exists(parent.file("after/s.dat")));
}

// A full disk: the write fails with its report, the hidden file goes and
// the earlier file stays.
TEST(NewFile, FullFileSystemLeavesTheEarlierFile) {
  SmallFileSystem fs(256 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::string old_file = std::string(100 * 1024, 'o') + "\r\n";
  std::ofstream(fs.file("s.dat"), std::ios::binary) << old_file;
  std::vector<std::string> statements = {"new 3 s.dat"};
  for (int i = 0; i < 300; ++i) statements.push_back("write 3 " + std::string(1000, 'x'));
  statements.push_back("complete-new 3");
  Result result = run(statements, Options(fs.path()));
  EXPECT_EQ(result.errors, severe_report(ENOSPC, 38, "error during write, unit 3, file " + fs.file("s.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_TRUE(read_file(fs.file("s.dat")) == old_file) << "the earlier file changed";
  EXPECT_EQ(hidden_files(fs.path()), std::vector<std::string>{});
}

// A name that is a mount point of its own cannot be renamed over (EBUSY):
// it is never written in place.
TEST(NewFile, MountPointIsNeverWrittenInPlace) {
  ScratchDir dir;
  dir.write("s.dat", earlier);
  dir.write("mounted.dat", earlier);
  if (::mount(dir.file("mounted.dat").c_str(), dir.file("s.dat").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "mounting a file over another needs root";
  Result result = run({"new 3 s.dat", "write 3 new", "complete-new 3"}, Options(dir.path()));
  std::string through_the_mount = dir.read("s.dat");
  ::umount2(dir.file("s.dat").c_str(), MNT_DETACH);
  EXPECT_EQ(result.errors, severe_report(EBUSY, 38, "error during write, unit 3, file " + dir.file("s.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(through_the_mount, earlier);
  EXPECT_EQ(dir.read("mounted.dat"), earlier);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

// The name is put on the disk with the file: the directory is synced after
// the rename, and a sync that fails is the write's error. The first fsync
// is the file's, the second the directory's.
TEST(NewFile, FailingSyncOfItsDirectoryIsAWriteError) {
  ScratchDir dir;
  dir.write("s.dat", earlier);
  std::optional<std::vector<std::string>> traced =
      with_failing_fsync(2, DRIVER_PATH, {"new 3 s.dat", "write 3 new", "complete-new 3", "write 6 not reached"});
  if (!traced) GTEST_SKIP() << "strace is not installed or may not trace here";
  Result result =
      ProgramRun(traced->front(), std::vector<std::string>(traced->begin() + 1, traced->end()), Options(dir.path()))
          .finish();
  EXPECT_EQ(result.errors, severe_report(EIO, 38, "error during write, unit 3, file " + dir.file("s.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(result.output, "");
  // Renamed already: the new file has the name, which may not last.
  EXPECT_EQ(dir.read("s.dat"), records({"new"}));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

}  // namespace
