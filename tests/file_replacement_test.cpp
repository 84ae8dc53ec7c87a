// Records that replace a whole file go to a new file beside it, which takes
// the old one's place only when it is complete: an interrupt, a failing
// write or the program end before that leave the old file as it was. Files
// that cannot be replaced so are written in place.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "driver_run.h"
#include "fault_injection.h"
#include "in_place_settings.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

const std::string old_rows = "old one\r\nold two\r\n";

void write_file_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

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

INSTANTIATE_TEST_SUITE_P(Ends, ReplacementNotCompleted,
                         testing::Values(EndCase{"FailingStatement", {"fail 2 38"}, 38},
                                         EndCase{"FailingStatementOnAnotherUnit", {"connect 3 old missing.dat"}, 29},
                                         EndCase{"ProgramEnd", {"write 2 new two"}, 0},
                                         EndCase{"Disconnection", {"disconnect 2"}, 0},
                                         EndCase{"RunOutOfMemory", {"fail-memory"}, 41}),
                         [](const testing::TestParamInfo<EndCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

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
  DriverRun run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "write 6 ready", "read 5", "complete 2"}, [&] {
    Options options(dir.path());
    options.keep_input_open = true;
    return options;
  }());
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  // Gathered beside it first: both links still see the old records.
  EXPECT_EQ(dir.read("other.dat"), old_rows);
  EXPECT_EQ(hidden_files(dir.path()).size(), 1u);
  run.send_input("go\n");
  expect_normal_end(run.finish());
  EXPECT_EQ(inode_of(dir.file("w.dat")), old_inode);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  EXPECT_EQ(dir.read("other.dat"), records({"new"}));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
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
TEST(Replacement, AppendOnlyDirectoryIsWrittenInPlace) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ino_t old_inode = inode_of(dir.file("w.dat"));
  std::vector<std::string> hidden;
  Result result;
  {
    AppendOnlyDirectory append_only(dir.path());
    if (!append_only.marked())
      GTEST_SKIP() << "marking a directory append-only needs root and a file system that keeps the mark";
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

// --- in place: gathered first, then written over the old file whole ---------

const InPlace every_in_place_kind[] = {InPlace::hard_link, InPlace::mount_point, InPlace::append_only_directory,
                                       InPlace::unwritable_directory};

std::string kind_name(const testing::TestParamInfo<InPlace>& info) { return name_of(info.param); }

// Records long enough that a copy in place takes a while: 12,000 of 1,000
// characters, 12 MB.
constexpr int long_record_count = 12000;
const std::string long_record(1000, 'x');
std::string long_records_bytes() {
  std::string bytes;
  for (int i = 0; i < long_record_count; ++i) bytes += long_record + "\r\n";
  return bytes;
}

class ReplacementInPlace : public testing::TestWithParam<InPlace> {};

TEST_P(ReplacementInPlace, OldFileStaysWholeUntilTheCompletion) {
  ScratchDir dir;
  InPlaceSetting setting(GetParam(), dir.path(), "w.dat", old_rows);
  if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
  ino_t old_inode = inode_of(dir.file("w.dat"));
  Options options = setting.options;
  options.keep_input_open = true;
  DriverRun run({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 6 ready", "read 5",
                 "write 2 new two", "complete 2", "write 2 after the completion"},
                options);
  ASSERT_TRUE(run.wait_for_output("ready\r\n")) << run.finish().errors;
  EXPECT_EQ(read_file(setting.watched()), old_rows);
  run.send_input("go\n");
  expect_normal_end(run.finish());
  // The same file, holding the new records, and the unit went on with it.
  EXPECT_EQ(read_file(setting.watched()), records({"new one", "new two", "after the completion"}));
  EXPECT_EQ(inode_of(dir.file("w.dat")), old_inode);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST_P(ReplacementInPlace, InterruptBeforeTheCompletionLeavesTheOldFile) {
  for (int signal_number : {SIGINT, SIGTERM}) {
    ScratchDir dir;
    InPlaceSetting setting(GetParam(), dir.path(), "w.dat", old_rows);
    if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
    Options options = setting.options;
    options.keep_input_open = true;
    DriverRun run({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 6 ready", "read 5"}, options);
    ASSERT_TRUE(run.wait_for_output("ready\r\n"));
    run.signal(signal_number);
    Result result = run.finish(/*keep_input=*/true);
    EXPECT_EQ(result.exit_status, 128 + signal_number);
    EXPECT_EQ(read_file(setting.watched()), old_rows) << signal_number;
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{}) << signal_number;
  }
}

// The old bytes and the new ones do not both fit: the space is found
// missing before the first old byte changes.
TEST_P(ReplacementInPlace, FullFileSystemFailsBeforeTheOldFileChanges) {
  SmallFileSystem fs(512 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  const std::string old_file = std::string(100 * 1024, 'o') + "\r\n";
  InPlaceSetting setting(GetParam(), fs.path(), "w.dat", old_file);
  if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
  Result result =
      run({"connect 2 unknown w.dat", "replace 2", "write-many 2 600 " + long_record, "complete 2"}, setting.options);
  EXPECT_EQ(result.errors, severe_report(ENOSPC, 38, "error during write, unit 2, file " + fs.file("w.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_TRUE(read_file(setting.watched()) == old_file) << "the old file changed";
  EXPECT_EQ(hidden_files(fs.path()), std::vector<std::string>{});
}

// A file-size limit too low for the new records: found before the copy.
TEST_P(ReplacementInPlace, FileSizeLimitFailsBeforeTheOldFileChanges) {
  ScratchDir dir;
  InPlaceSetting setting(GetParam(), dir.path(), "w.dat", old_rows);
  if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
  Options options = setting.options;
  options.limits = {{RLIMIT_FSIZE, 3000}};
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write-many 2 5 " + long_record, "complete 2"}, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.errors, severe_report(EFBIG, 38, "error during write, unit 2, file " + dir.file("w.dat")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(read_file(setting.watched()), old_rows);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Kinds, ReplacementInPlace, testing::ValuesIn(every_in_place_kind), kind_name);

// An interrupt that comes while the gathered records are copied over the old
// file, a second one included, waits until the copy is complete: the run is
// stopped once the copy has begun, the signals are sent, and it goes on.
class InterruptDuringTheCopy : public testing::TestWithParam<InPlace> {};

TEST_P(InterruptDuringTheCopy, WaitsUntilTheNewRecordsAreAllThere) {
  const std::string old_file = std::string(13'000'000, 'o') + "\r\n";
  const std::string new_file = long_records_bytes() + records({"after the completion"});
  bool caught_under_way = false;
  for (int attempt = 0; attempt < 5 && !caught_under_way; ++attempt) {
    ScratchDir dir;
    InPlaceSetting setting(GetParam(), dir.path(), "w.dat", old_file);
    if (!setting.skip_reason().empty()) GTEST_SKIP() << setting.skip_reason();
    Options options = setting.options;
    options.keep_input_open = true;
    DriverRun run({"connect 2 unknown w.dat", "replace 2",
                   "write-many 2 " + std::to_string(long_record_count) + " " + long_record, "complete 2",
                   "write 2 after the completion"},
                  options);
    std::optional<bool> caught = interrupt_during_the_copy(run, setting.watched(), 'o', {old_file, new_file});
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
    // The interrupt came before the record after the completion, or after it.
    std::string after = read_file(setting.watched());
    EXPECT_TRUE(after == long_records_bytes() || after == new_file)
        << "neither the whole new records nor the old ones: " << after.size() << " bytes";
    EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  }
  if (!caught_under_way) GTEST_SKIP() << "the copy in place was never caught under way in five runs";
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterruptDuringTheCopy, testing::Values(InPlace::hard_link, InPlace::mount_point),
                         kind_name);

// An owner that cannot be given to the new file: in place, the old file
// keeping its owner and group.
TEST(Replacement, OwnerThatCannotBeGivenIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to the user nobody and the group root";
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  ASSERT_EQ(::chown(dir.file("w.dat").c_str(), 65534, 0), 0);
  ASSERT_EQ(::chmod(dir.file("w.dat").c_str(), 0664), 0);
  ::chmod(dir.path().c_str(), 0777);  // nobody may make files in it, but not give them the group root
  ino_t old_inode = inode_of(dir.file("w.dat"));
  Options options(dir.path());
  options.unprivileged = true;
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "complete 2"}, options);
  if (result.exit_status == cannot_drop_privileges) GTEST_SKIP() << "the driver cannot run as the user nobody here";
  expect_normal_end(result);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  struct stat info {};
  ASSERT_EQ(::stat(dir.file("w.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, old_inode);
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 0u);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

// --- attributes ---------------------------------------------------------------

// An access ACL as the system stores it: version 2, then entries of tag,
// permissions and id (user::rw-, user:1234:r--, group::r--, mask::r--,
// other::---).
std::string access_acl_bytes() {
  struct Entry {
    std::uint16_t tag, permissions;
    std::uint32_t id;
  };
  constexpr std::uint32_t version = 2;
  constexpr std::uint32_t no_id = 0xFFFFFFFF;
  const Entry entries[] = {{0x01, 6, no_id}, {0x02, 4, 1234}, {0x04, 4, no_id}, {0x10, 4, no_id}, {0x20, 0, no_id}};
  std::string bytes(reinterpret_cast<const char*>(&version), sizeof version);
  for (const Entry& e : entries) {
    bytes.append(reinterpret_cast<const char*>(&e.tag), 2);
    bytes.append(reinterpret_cast<const char*>(&e.permissions), 2);
    bytes.append(reinterpret_cast<const char*>(&e.id), 4);
  }
  return bytes;
}

std::optional<std::string> attribute(const std::string& path, const char* name) {
  char value[4096];
  ssize_t size = ::getxattr(path.c_str(), name, value, sizeof value);
  if (size < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(size));
}

TEST(Replacement, KeepsTheUserAttributesAndTheAccessAcl) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  const std::string path = dir.file("w.dat");
  if (::setxattr(path.c_str(), "user.note", "trained on 3 May", 16, 0) != 0)
    GTEST_SKIP() << "this file system takes no user attributes";
  ASSERT_EQ(::setxattr(path.c_str(), "user.empty", "", 0, 0), 0);
  const std::string acl = access_acl_bytes();
  bool has_acl = ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  ino_t old_inode = inode_of(path);
  Result result = run({"connect 2 unknown w.dat", "replace 2", "write 2 new", "complete 2"}, in(dir));
  expect_normal_end(result);
  EXPECT_EQ(dir.read("w.dat"), records({"new"}));
  EXPECT_NE(inode_of(path), old_inode) << "not replaced";
  EXPECT_EQ(attribute(path, "user.note"), std::optional<std::string>("trained on 3 May"));
  EXPECT_EQ(attribute(path, "user.empty"), std::optional<std::string>(""));
  if (!has_acl) GTEST_SKIP() << "this file system takes no ACLs";
  EXPECT_EQ(attribute(path, "system.posix_acl_access"), std::optional<std::string>(acl));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The ACL's mask (r--) is what the mode shows as the group's bits.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

// --- a directory moved during the run -------------------------------------------

// Everything is done relative to the directory held since the connection.
TEST(Replacement, DirectoryMovedMeanwhileGetsTheNewFile) {
  ScratchDir parent;
  std::filesystem::create_directory(parent.file("before"));
  write_file_bytes(parent.file("before/w.dat"), old_rows);
  ino_t old_inode = inode_of(parent.file("before/w.dat"));
  Options options(parent.file("before"));
  options.keep_input_open = true;
  DriverRun run({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 6 ready", "read 5",
                 "write 2 new two", "complete 2"},
                options);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  std::filesystem::rename(parent.file("before"), parent.file("after"));
  run.send_input("go\n");
  expect_normal_end(run.finish());
  EXPECT_EQ(read_file(parent.file("after/w.dat")), records({"new one", "new two"}));
  EXPECT_NE(inode_of(parent.file("after/w.dat")), old_inode) << "written in place, not replaced";
  EXPECT_EQ(hidden_files(parent.file("after")), std::vector<std::string>{});
}

TEST(Replacement, InterruptInAMovedDirectoryLeavesNoNewFile) {
  ScratchDir parent;
  std::filesystem::create_directory(parent.file("before"));
  write_file_bytes(parent.file("before/w.dat"), old_rows);
  Options options(parent.file("before"));
  options.keep_input_open = true;
  DriverRun run({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 6 ready", "read 5"}, options);
  ASSERT_TRUE(run.wait_for_output("ready\r\n"));
  std::filesystem::rename(parent.file("before"), parent.file("after"));
  run.signal(SIGTERM);
  EXPECT_EQ(run.finish(/*keep_input=*/true).exit_status, 128 + SIGTERM);
  EXPECT_EQ(read_file(parent.file("after/w.dat")), old_rows);
  EXPECT_EQ(hidden_files(parent.file("after")), std::vector<std::string>{});
}

// --- hidden files that killed runs left behind ------------------------------------

// The hidden files of a run killed while it writes a new file: the driver
// performs `statements`, says "ready" and waits in a console read, and is
// killed there. The names that appeared in `watched`.
std::vector<std::string> left_by_a_killed_run(const std::string& directory, const std::string& watched,
                                              std::vector<std::string> statements) {
  const std::vector<std::string> before = hidden_files(watched);
  statements.insert(statements.end(), {"write 6 ready", "read 5"});
  Options options(directory);
  options.keep_input_open = true;
  DriverRun killed(statements, options);
  if (!killed.wait_for_output("ready\r\n")) return {};
  killed.signal(SIGKILL);
  if (killed.finish(/*keep_input=*/true).signal != SIGKILL) return {};
  std::vector<std::string> left;
  for (const std::string& name : hidden_files(watched))
    if (std::find(before.begin(), before.end(), name) == before.end()) left.push_back(name);
  return left;
}

// A run that is killed while it replaces w.dat.
const std::vector<std::string> replacing_w = {"connect 2 unknown w.dat", "replace 2", "write 2 new one"};

// A run that writes its new file s.dat, and goes on once told to.
DriverRun live_run_writing(const ScratchDir& dir, const std::string& name) {
  Options options(dir.path());
  options.keep_input_open = true;
  return DriverRun({"new 3 " + name, "write 3 a live run's", "write 6 ready", "read 5"}, options);
}

TEST(AbandonedFiles, OnlyThoseOfKilledRunsAreRemoved) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  std::vector<std::string> abandoned = left_by_a_killed_run(dir.path(), dir.path(), replacing_w);
  std::vector<std::string> second = left_by_a_killed_run(dir.path(), dir.path(), replacing_w);
  ASSERT_EQ(abandoned.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  abandoned.push_back(second[0]);
  // A killed run's new file of another name, renamed by hand to look like
  // one of w.dat's: its letters are those of the other name.
  std::vector<std::string> other_name = left_by_a_killed_run(dir.path(), dir.path(), {"new 3 x.dat"});
  ASSERT_EQ(other_name.size(), 1u);
  const std::string renamed = ".w.dat." + other_name[0].substr(std::string(".x.dat.").size());
  std::filesystem::rename(dir.file(other_name[0]), dir.file(renamed));
  // A user's hard link, under a name of the same form, to a killed run's file.
  const std::string linked = ".w.dat.Link02";
  ASSERT_EQ(::link(dir.file(abandoned[0]).c_str(), dir.file(linked).c_str()), 0);
  // What stays: a live run's file, names of the form that no run gave (a
  // user's, rsync's temporary), names of another form or of another file,
  // and entries that are not regular files.
  DriverRun live = live_run_writing(dir, "w.dat");
  ASSERT_TRUE(live.wait_for_output("ready\r\n"));
  std::vector<std::string> live_files;
  for (const std::string& name : hidden_files(dir.path()))
    if (name != renamed && name != linked && std::find(abandoned.begin(), abandoned.end(), name) == abandoned.end())
      live_files.push_back(name);
  ASSERT_EQ(live_files.size(), 1u);
  const std::vector<std::string> others = {".w.dat.Ab3dE9", ".w.dat.000000",     ".w.dat.backup",     ".w.dat.notes1",
                                           ".w.dat.uiHq7u", ".w.dat.abc",        ".w.dat.Ab3dE9x",    ".w.dat.Ab-dE9",
                                           "w.dat.Ab3dE9",  ".other.dat.Ab3dE9", ".w.dat.Ab3dE9.bak", ".w.datxAb3dE9"};
  for (const std::string& name : others) dir.write(name, "not ours");
  std::filesystem::create_directory(dir.file(".w.dat.Dir001"));
  std::filesystem::create_symlink(abandoned[0], dir.file(".w.dat.Link01"));
  Result result = run({"connect 2 unknown w.dat", "clean 2"}, in(dir));
  expect_normal_end(result);
  for (const std::string& name : abandoned) EXPECT_FALSE(dir.exists(name)) << name;
  EXPECT_TRUE(dir.exists(live_files[0])) << "a live run's file was removed";
  for (const std::string& name : others) EXPECT_TRUE(dir.exists(name)) << name;
  EXPECT_TRUE(dir.exists(renamed)) << renamed;
  EXPECT_EQ(dir.read(linked), records({"new one"}));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file(".w.dat.Dir001")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file(".w.dat.Link01")));
  EXPECT_EQ(dir.read("w.dat"), old_rows);
  live.send_input("go\n");
  expect_normal_end(live.finish());
}

// Where the hidden files of the unit's file, or of a new file's name, stand.
struct PlaceCase {
  const char* name;
  bool weight_file_is_a_link;            // w.dat a symbolic link to real/x.dat
  std::vector<std::string> killed;       // what a run killed in the directory did
  const char* left_in;                   // where it left its hidden file
  const char* statement;                 // the removal, after the connection of w.dat
  std::vector<std::string> look_alikes;  // files that look alike but belong elsewhere
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

class AbandonedFilesPlaced : public testing::TestWithParam<PlaceCase> {};

TEST_P(AbandonedFilesPlaced, AreRemovedOnlyWhereTheyBelong) {
  const PlaceCase& c = GetParam();
  ScratchDir dir;
  if (c.weight_file_is_a_link) {
    std::filesystem::create_directory(dir.file("real"));
    dir.write("real/x.dat", old_rows);
    std::filesystem::create_symlink("real/x.dat", dir.file("w.dat"));
  } else {
    dir.write("w.dat", old_rows);
  }
  std::vector<std::string> left = left_by_a_killed_run(dir.path(), dir.file(c.left_in), c.killed);
  ASSERT_EQ(left.size(), 1u);
  const std::string removed = std::string(c.left_in) + "/" + left[0];
  for (const std::string& name : c.look_alikes) dir.write(name, "not of this file");
  expect_normal_end(run({"connect 2 unknown w.dat", c.statement}, in(dir)));
  EXPECT_FALSE(dir.exists(removed)) << removed;
  for (const std::string& name : c.look_alikes) EXPECT_TRUE(dir.exists(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(Places, AbandonedFilesPlaced,
                         testing::Values(
                             // The file a symbolic link names has its hidden files beside it.
                             PlaceCase{"BesideTheFileALinkNames",
                                       true,
                                       replacing_w,
                                       "real",
                                       "clean 2",
                                       {".w.dat.Ab3dE9", "real/.x.dat.2024ab", "real/.x.dat.Ab3dE9"}},
                             PlaceCase{"BesideThePlainFile",
                                       false,
                                       replacing_w,
                                       ".",
                                       "clean 2",
                                       {".w.dat.backup", ".w.dat.notes1", ".w.dat.uiHq7u"}},
                             // New files of another name, made only by runs that hold the unit's file.
                             PlaceCase{"OfANewFileWhileTheUnitHoldsItsFile",
                                       false,
                                       {"new 3 s.dat", "write 3 new"},
                                       ".",
                                       "clean-new 2 s.dat",
                                       {".w.dat.Ab3dE9", ".s.dat.backup", ".s.dat.notes1", ".s.dat.uiHq7u"}}),
                         [](const testing::TestParamInfo<PlaceCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Without the file's lock nothing is removed: a unit connected read-only, or
// not connected at all.
TEST(AbandonedFiles, NotWithoutTheLockOfTheFile) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  std::vector<std::string> left = left_by_a_killed_run(dir.path(), dir.path(), replacing_w);
  std::vector<std::string> left_new = left_by_a_killed_run(dir.path(), dir.path(), {"new 3 s.dat", "write 3 new"});
  ASSERT_EQ(left.size(), 1u);
  ASSERT_EQ(left_new.size(), 1u);
  left.push_back(left_new[0]);
  // Open to the user nobody, so that only the missing lock keeps them.
  for (const std::string& name : left) ASSERT_EQ(::chmod(dir.file(name).c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.file("w.dat").c_str(), 0444), 0);
  ::chmod(dir.path().c_str(), 0777);
  Options options(dir.path());
  options.unprivileged = true;
  Result result =
      run({"connect 2 unknown w.dat", "clean 2", "clean-new 2 s.dat", "clean 3", "clean-new 3 s.dat"}, options);
  if (::geteuid() == 0 && result.exit_status == cannot_drop_privileges)
    GTEST_SKIP() << "the driver cannot run as the user nobody here";
  expect_normal_end(result);
  for (const std::string& name : left) EXPECT_TRUE(dir.exists(name)) << name;
  EXPECT_FALSE(dir.exists("fort.3"));
}

// A run killed while it gathers the new records leaves its hidden file;
// the next run that holds the file removes it.
TEST(AbandonedFiles, LeftByAKilledRunAreRemovedByTheNext) {
  ScratchDir dir;
  dir.write("w.dat", old_rows);
  {
    DriverRun killed({"connect 2 unknown w.dat", "replace 2", "write 2 new one", "write 6 ready", "read 5"}, [&] {
      Options options(dir.path());
      options.keep_input_open = true;
      return options;
    }());
    ASSERT_TRUE(killed.wait_for_output("ready\r\n"));
    killed.signal(SIGKILL);
    EXPECT_EQ(killed.finish(/*keep_input=*/true).signal, SIGKILL);
  }
  ASSERT_EQ(hidden_files(dir.path()).size(), 1u);
  expect_normal_end(run({"connect 2 unknown w.dat", "clean 2"}, in(dir)));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(dir.read("w.dat"), old_rows);
}

}  // namespace
