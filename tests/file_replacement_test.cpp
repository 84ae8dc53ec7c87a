// Records that replace a whole file go to a new file beside it, which takes
// the old one's place only when it is complete: an interrupt, a failing
// write or the program end before that leave the old file as it was. Files
// that cannot be replaced so are written in place.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "driver_run.h"
#include "fault_injection.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

const std::string old_rows = "old one\r\nold two\r\n";

Options in(const ScratchDir& dir) { return Options(dir.path()); }

void expect_normal_end(const Result& result) {
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.signal, 0);
}

// A run that replaces w.dat: one record written, then it says "ready" and
// waits in a console read; after it, a second record and the completion.
DriverRun start_half_replaced(const ScratchDir& dir) {
  dir.write("w.dat", old_rows);
  Options options(dir.path());
  options.keep_input_open = true;
  return DriverRun({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 6 ready", "read 5",
                    "write 2 new two", "complete 2", "write 2 after the completion"},
                   options);
}

TEST(Replacement, OldFileStaysWholeUntilTheReplacementIsComplete) {
  ScratchDir dir;
  DriverRun run = start_half_replaced(dir);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  EXPECT_EQ(dir.read("w.dat"), old_rows);
  // The new records so far are in one hidden file beside it.
  std::vector<std::string> hidden = hidden_files(dir.path());
  ASSERT_EQ(hidden.size(), 1u);
  EXPECT_TRUE(hidden[0].starts_with(".w.dat.")) << hidden[0];
  EXPECT_EQ(dir.read(hidden[0]), records({"new one"}));

  run.send_input("go\n");
  Result result = run.finish();
  expect_normal_end(result);
  // The unit goes on with the new file after the completion.
  EXPECT_EQ(dir.read("w.dat"), records({"new one", "new two", "after the completion"}));
  EXPECT_TRUE(hidden_files(dir.path()).empty());
}

class ReplacementInterrupted : public testing::TestWithParam<int> {};

TEST_P(ReplacementInterrupted, LeavesTheOldFileAndNoNewOne) {
  ScratchDir dir;
  DriverRun run = start_half_replaced(dir);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  run.signal(GetParam());
  Result result = run.finish(/*keep_input=*/true);
  EXPECT_EQ(result.exit_status, 128 + GetParam());
  EXPECT_EQ(dir.read("w.dat"), old_rows);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, ReplacementInterrupted, testing::Values(SIGINT, SIGQUIT, SIGHUP, SIGTERM));

struct EndCase {
  const char* name;
  std::vector<std::string> statements;  // after the connection and the replace
  int exit_status;
};

void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ReplacementNotCompleted : public testing::TestWithParam<EndCase> {};

TEST_P(ReplacementNotCompleted, LeavesTheOldFileAndNoNewOne) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  std::vector<std::string> statements = {"connect 2 unknown w.dat", "replace 2", "write 2 new one"};
  statements.insert(statements.end(), GetParam().statements.begin(), GetParam().statements.end());
  Result result = run(statements, in(dir));
  EXPECT_EQ(result.exit_status, GetParam().exit_status);
  EXPECT_EQ(dir.read("w.dat"), old_rows);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ReplacementNotCompleted,
    testing::Values(EndCase{"FailingStatement", {"fail 2 38"}, 38},
                    EndCase{"FailingStatementOnAnotherUnit", {"connect 3 old missing.dat"}, 29},
                    EndCase{"ProgramEnd", {"write 2 new two"}, 0},
                    EndCase{"Disconnection", {"disconnect 2"}, 0},
                    EndCase{"RunOutOfMemory", {"fail-memory"}, 41}),
    [](const testing::TestParamInfo<EndCase>& case_info) { return std::string(case_info.param.name); });

TEST(Replacement, KeepsTheModeOwnerAndGroupOfTheOldFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file another owner needs root";
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ASSERT_EQ(::chown(dir.file("w.dat").c_str(), 1234, 5678), 0);
  ASSERT_EQ(::chmod(dir.file("w.dat").c_str(), 0640), 0);
  ino_t old_inode = inode_of(dir.file("w.dat"));
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "complete 2"}, in(dir));
  expect_normal_end(result);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("w.dat").c_str(), &info), 0);
  EXPECT_NE(info.st_ino, old_inode) << "not replaced";
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
}

// The new file is made beside the file a symbolic link names, and the link
// stays a link.
TEST(Replacement, ReplacesTheFileASymbolicLinkNames) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("real"));
  dir.write("real/w.dat", old_rows);
  std::filesystem::create_symlink("real/w.dat", dir.file("link.dat"));
  Result result = run({"connect 2 unknown link.dat", "replace 2", "write 2 new", "complete 2"}, in(dir));
  expect_normal_end(result);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.dat")));
  EXPECT_EQ(dir.read("real/w.dat"), records({"new"}));
  EXPECT_TRUE(hidden_files(dir.file("real")).empty());
  EXPECT_TRUE(hidden_files(dir.path()).empty());
}

TEST(Replacement, FileWithSeveralLinksIsWrittenInPlace) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ASSERT_EQ(::link(dir.file("w.dat").c_str(), dir.file("other.dat").c_str()), 0);
  ino_t old_inode = inode_of(dir.file("w.dat"));
  DriverRun run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "write 6 ready", "read 5", "complete 2"},
                [&] {
                  Options options(dir.path());
                  options.keep_input_open = true;
                  return options;
                }());
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  // In place: the first record has cut the file, as it always did.
  EXPECT_EQ(dir.read("other.dat"), records({"new"}));
  EXPECT_TRUE(hidden_files(dir.path()).empty());
  run.send_input("go\n");
  expect_normal_end(run.finish());
  EXPECT_EQ(inode_of(dir.file("w.dat")), old_inode);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  EXPECT_EQ(dir.read("other.dat"), records({"new"}));
}

TEST(Replacement, ReadOnlyConnectionStillFailsAtTheFirstWrite) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ASSERT_EQ(::chmod(dir.file("w.dat").c_str(), 0444), 0);
  ::chmod(dir.path().c_str(), 0755);
  Options options(dir.path());
  options.unprivileged = true;
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "complete 2"}, options);
  if (result.exit_status == cannot_drop_privileges) GTEST_SKIP() << "the driver cannot run as the user nobody here";
  EXPECT_EQ(result.errors, severe_report(0, 47, "write to READONLY file, unit 2, file " + dir.file("w.dat")));
  EXPECT_EQ(result.exit_status, 47);
  EXPECT_EQ(dir.read("w.dat"), old_rows);
}

// A directory that refuses the new file: the old one is written in place.
TEST(Replacement, DirectoryThatRefusesTheNewFileIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to the user nobody";
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ASSERT_EQ(::chown(dir.file("w.dat").c_str(), 65534, 65534), 0);
  ::chmod(dir.path().c_str(), 0755);  // nobody may not create files in it
  ino_t old_inode = inode_of(dir.file("w.dat"));
  Options options(dir.path());
  options.unprivileged = true;
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "complete 2"}, options);
  if (result.exit_status == cannot_drop_privileges) GTEST_SKIP() << "the driver cannot run as the user nobody here";
  expect_normal_end(result);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  EXPECT_EQ(inode_of(dir.file("w.dat")), old_inode);
}

// A directory marked append-only takes a new file but refuses to rename or
// remove it: the records go in place, and no new file is left behind.
class AppendOnlyDirectory {
 public:
  explicit AppendOnlyDirectory(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_APPEND_FL;
    marked_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~AppendOnlyDirectory() {
    int flags = 0;
    if (marked_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  AppendOnlyDirectory(const AppendOnlyDirectory&) = delete;
  AppendOnlyDirectory& operator=(const AppendOnlyDirectory&) = delete;
  bool marked() const { return marked_; }

 private:
  int fd_;
  bool marked_ = false;
};

TEST(Replacement, AppendOnlyDirectoryIsWrittenInPlace) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ino_t old_inode = inode_of(dir.file("w.dat"));
  std::vector<std::string> hidden;
  Result result;
  {
    AppendOnlyDirectory append_only(dir.path());
    if (!append_only.marked()) GTEST_SKIP() << "marking a directory append-only needs root and a file system that keeps the mark";
    result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "complete 2"}, in(dir));
    hidden = hidden_files(dir.path());
  }
  expect_normal_end(result);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  EXPECT_EQ(inode_of(dir.file("w.dat")), old_inode);
  EXPECT_EQ(hidden, std::vector<std::string>{});
}

// A file that is a mount point of its own refuses the rename (EBUSY): the
// new records go over it in place after all.
TEST(Replacement, RefusedRenameWritesThroughInPlace) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  dir.write("mounted.dat", old_rows);
  if (::mount(dir.file("mounted.dat").c_str(), dir.file("w.dat").c_str(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "mounting a file over another needs root";
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 2 new two", "complete 2",
                       "write 2 after the completion"},
                      in(dir));
  std::string through_the_mount = dir.read("w.dat");
  ::umount2(dir.file("w.dat").c_str(), MNT_DETACH);
  expect_normal_end(result);
  EXPECT_EQ(through_the_mount, records({"new one", "new two", "after the completion"}));
  EXPECT_EQ(dir.read("mounted.dat"), records({"new one", "new two", "after the completion"}));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(Replacement, DeviceIsWrittenInPlace) {
  ScratchDir dir;
  Result result = run({"connect 2 unknown /dev/full", "replace 2", "write 2 new", "complete 2"}, in(dir));
  EXPECT_EQ(result.errors, severe_report(ENOSPC, 38, "error during write, unit 2, file /dev/full"));
  EXPECT_EQ(result.exit_status, 38);
}

// Many records of 1000 characters, as statements of the driver.
std::vector<std::string> long_records(const std::string& prefix, int count) {
  std::vector<std::string> statements;
  for (int i = 0; i < count; ++i) statements.push_back(prefix + std::string(1000, 'x'));
  return statements;
}

TEST(Replacement, FullFileSystemLeavesTheOldFile) {
  SmallFileSystem fs(512 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  // The old file takes 300 KiB of the 512: the new one cannot be had whole.
  std::string old_file(300 * 1024, 'o');
  old_file += "\r\n";
  {
    std::ofstream out(fs.file("w.dat"), std::ios::binary);
    out << old_file;
  }
  std::vector<std::string> statements = {"connect 2 unknown w.dat", "replace 2"};
  std::vector<std::string> rows = long_records("write 2 ", 300);
  statements.insert(statements.end(), rows.begin(), rows.end());
  statements.push_back("complete 2");
  Options options(fs.path());
  Result result = run(statements, options);
  EXPECT_EQ(result.errors, severe_report(ENOSPC, 38, "error during write, unit 2, file " + fs.file("w.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(read_file(fs.file("w.dat")), old_file);
  EXPECT_EQ(hidden_files(fs.path()), std::vector<std::string>{});
}

// A file-size limit makes the write fail; it does not kill the run.
TEST(Replacement, FileSizeLimitLeavesTheOldFile) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  std::vector<std::string> statements = {"connect 2 unknown w.dat", "replace 2"};
  std::vector<std::string> rows = long_records("write 2 ", 5);
  statements.insert(statements.end(), rows.begin(), rows.end());
  statements.push_back("complete 2");
  Options options(dir.path());
  options.limits = {{RLIMIT_FSIZE, 3000}};
  Result result = run(statements, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.errors, severe_report(EFBIG, 38, "error during write, unit 2, file " + dir.file("w.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(dir.read("w.dat"), old_rows);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(FileSizeLimit, WriteInPlaceEndsWithAWriteErrorKeepingTheRecordsBefore) {
  ScratchDir dir;
  std::vector<std::string> statements = {"connect 2 unknown out.dat"};
  std::vector<std::string> rows = long_records("write 2 ", 5);
  statements.insert(statements.end(), rows.begin(), rows.end());
  Options options(dir.path());
  options.limits = {{RLIMIT_FSIZE, 3000}};
  Result result = run(statements, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.errors, severe_report(EFBIG, 38, "error during write, unit 2, file " + dir.file("out.dat")));
  EXPECT_EQ(result.exit_status, 38);
  // Two whole records of 1002 bytes, then the third up to the limit.
  std::string record = std::string(1000, 'x') + "\r\n";
  EXPECT_EQ(dir.read("out.dat"), record + record + record.substr(0, 3000 - 2 * 1002));
}

}  // namespace
