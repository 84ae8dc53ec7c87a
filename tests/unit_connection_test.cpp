// Connecting units to files, seen from outside a real run: which file a name
// connects, the reports of failing connections with their exit statuses,
// the cut rule, read-only files, the lock and device files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "driver_run.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

// Runs a driver program in a scratch directory with a list of statements, then compares its
// output, error stream, exit status and the files it leaves. Options carry the directory and the
// way the run is started. A plain run call gives the finished result, while DriverRun keeps the
// process in hand, so that a second run or the test itself can act while it is still going. The
// two expect helpers hold the common outcomes: a clean end, or a severe report whose number is
// also the exit status.
Options in(const ScratchDir& dir) { return Options(dir.path()); }

// For a run that waits in a console read until the test lets it go on.
Options waiting_in(const ScratchDir& dir) {
  Options options(dir.path());
  // With the input at its end, a read from unit 5 would fail at once and the run would be over
  // before the test could use it.
  options.keep_input_open = true;
  return options;
}

// The run ended normally and wrote nothing to the error stream.
void expect_normal_end(const Result& result) {
  // The error text is compared first, so that a failed run shows its report ahead of a bare
  // status.
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.signal, 0);
}

// The run ended with exactly this report and the error number as its status.
void expect_severe_end(const Result& result, int system_error, int number, const std::string& message) {
  // A system_error of 0 goes with failures that no system call reported, such as the end of a file
  // (24) or a write to a read-only connection (47).
  EXPECT_EQ(result.errors, severe_report(system_error, number, message));
  EXPECT_EQ(result.exit_status, number);
}

// --- status "old" and "unknown" ---------------------------------------------

TEST(OldAndUnknown, OldReadsAnExistingFile) {
  ScratchDir dir;
  // One record ends in CR LF and the other in LF alone: both endings are accepted and neither
  // shows up in the record read.
  dir.write("train.par", "first record\r\nsecond\n");
  Result result = run({"connect 1 old train.par", "read 1", "read 1"}, in(dir));
  expect_normal_end(result);
  // The driver prints the records it reads, which is how the tests see what a read delivered.
  EXPECT_EQ(result.output, records({"first record", "second"}));
  EXPECT_EQ(dir.read("train.par"), "first record\r\nsecond\n");
}

TEST(OldAndUnknown, OldDoesNotCreateAMissingFile) {
  ScratchDir dir;
  // The write to unit 6 is a marker: empty output shows that the failed connection ended the run
  // before the next statement.
  Result result = run({"connect 1 old train.par", "write 6 never"}, in(dir));
  expect_severe_end(result, ENOENT, 29, "file not found, unit 1, file " + dir.file("train.par"));
  EXPECT_EQ(result.output, "");
  EXPECT_FALSE(dir.exists("train.par"));
}

TEST(OldAndUnknown, UnknownCreatesAMissingFileEmpty) {
  ScratchDir dir;
  Result result = run({"connect 7 unknown error.dat"}, in(dir));
  expect_normal_end(result);
  ASSERT_TRUE(dir.exists("error.dat"));
  EXPECT_EQ(dir.read("error.dat"), "");
}

TEST(OldAndUnknown, ReadingANewlyCreatedFileFindsTheEndAtOnce) {
  ScratchDir dir;
  Result result = run({"connect 2 unknown patterns.dat", "read 2"}, in(dir));
  // The connection itself succeeds, so the report is 24 for the missing record and not 29 for a
  // missing file.
  expect_severe_end(result, 0, 24, "end-of-file during read, unit 2, file " + dir.file("patterns.dat"));
}

// A status is one of two words; a misspelt one connects nothing and creates
// nothing (in the programs it does not compile).
TEST(OldAndUnknown, MisspeltStatusCreatesNoFile) {
  ScratchDir dir;
  // The words are matched exactly: OLD in capitals is refused just like olld. The exit status 2 is
  // none of the severe error numbers.
  for (const char* statement :
       {"connect 1 olld missing.par", "connect 1 OLD missing.par", "connect 1 new missing.par"}) {
    Result result = run({statement}, in(dir));
    EXPECT_EQ(result.exit_status, 2) << statement;
    EXPECT_FALSE(dir.exists("missing.par")) << statement;
  }
}

TEST(OldAndUnknown, UnitUsedBeforeItsConnectionGetsItsOwnFile) {
  ScratchDir dir;
  // Disconnecting a unit that has no connection does nothing, both before its first use and again
  // at the end. The first write connects unit 9 to fort.9, and the second follows in the same file
  // instead of starting it afresh.
  Result result = run({"disconnect 9", "write 9 first", "write 9 second", "disconnect 9", "disconnect 9"}, in(dir));
  expect_normal_end(result);
  EXPECT_EQ(dir.read("fort.9"), records({"first", "second"}));
}

// --- which file a name connects ---------------------------------------------

TEST(FileNameRules, TrimmedNameConnectsTheSameFile) {
  ScratchDir dir;
  // A system open of ./sub/../data.txt walks through sub, so the directory has to exist.
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  dir.write("data.txt", "in data.txt\n");
  // The inner blank belongs to the name. Cutting at the first blank would look for a file called
  // my, and taking the last word would read data.txt; the differing contents tell which file was
  // opened.
  dir.write("my data.txt", "in my data.txt\n");
  std::string long_name(200, 'x');
  dir.write(long_name, "in the long name\n");
  struct Case {
    std::string given;
    std::string read;
  };
  // The doubled backslash hands the driver the two characters \0, its notation for a NUL byte. The
  // cut to 256 characters comes before the trimming: 248 blanks and the 8 of data.txt fill the
  // 256, so the rest is dropped. Trimming first would leave data.txtignored. Likewise 200 letters
  // and 56 blanks fill the 256 in the last case.
  const Case cases[] = {
      {"data.txt", "in data.txt"},
      {"   data.txt     ", "in data.txt"},
      {"data.txt\\0\\0", "in data.txt"},
      {"data.txt \\0 \\0", "in data.txt"},
      {"  my data.txt ", "in my data.txt"},
      {"./sub/../data.txt", "in data.txt"},
      {dir.file("data.txt"), "in data.txt"},
      // Only the first 256 characters name the file.
      {std::string(248, ' ') + "data.txt" + "ignored", "in data.txt"},
      {long_name + std::string(56, ' ') + "ignored", "in the long name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("given name \"" + c.given + "\"");
    Result result = run({"connect 1 old " + c.given, "read 1"}, in(dir));
    expect_normal_end(result);
    EXPECT_EQ(result.output, records({c.read}));
  }
}

TEST(FileNameRules, ReportShowsTheFullPathOfTheTrimmedName) {
  ScratchDir dir;
  ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);
  std::string prefix = dir.path() + "/";
  // The lengths below are unsigned differences from 255 and 256; a longer prefix could make them
  // wrap around to huge values.
  ASSERT_LT(prefix.size(), 200u);
  // With a prefix of 30 characters, this name has 225 letters and its full path 255, the longest
  // shown whole. The next name has 226, its path comes to 256, and the report shows the name as
  // given instead.
  std::string fits(255 - prefix.size(), 'f');      // full path of 255 characters
  std::string too_long(256 - prefix.size(), 'g');  // full path of 256 characters
  struct Case {
    std::string given;
    std::string reported;
  };
  const Case cases[] = {
      {"missing.par", prefix + "missing.par"},
      {"  missing.par   ", prefix + "missing.par"},
      {"missing.par\\0", prefix + "missing.par"},
      {"./missing.par", prefix + "missing.par"},
      {"sub/../missing.par", prefix + "missing.par"},
      // Normalised by the text alone: "nodir" need not exist.
      {"nodir/../missing.par", prefix + "missing.par"},
      {"sub/missing par.dat", prefix + "sub/missing par.dat"},
      {prefix + "sub/./missing.par", prefix + "sub/missing.par"},
      {std::string(200, 'y') + std::string(56, ' ') + "ignored", prefix + std::string(200, 'y')},
      {fits, prefix + fits},
      {too_long, too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("given name \"" + c.given + "\"");
    Result result = run({"connect 1 old " + c.given}, in(dir));
    expect_severe_end(result, ENOENT, 29, "file not found, unit 1, file " + c.reported);
  }
}

TEST(FileNameRules, EmptyNameIsRefusedWithAnEmptyFileName) {
  ScratchDir dir;
  // No name, blanks alone and NULs alone all trim to nothing. The report then ends after the word
  // file and its blank, without the directory's path that another relative name would get.
  for (const char* statement :
       {"connect 2 old ", "connect 2 unknown", "connect 2 unknown                    ", "connect 2 old \\0\\0"}) {
    SCOPED_TRACE(statement);
    Result result = run({statement}, in(dir));
    expect_severe_end(result, ENOENT, 29, "file not found, unit 2, file ");
  }
}

// --- the connection-failure table -------------------------------------------

// A Unix-domain socket bound in the directory: a name that no open can take.
bool make_socket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  // The bind creates the name in the file system, and the name outlasts the descriptor. A later
  // open of it fails with ENXIO.
  bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return bound;
}

TEST(ConnectionFailure, EachSystemErrorGivesItsReport) {
  ScratchDir dir;
  dir.write("plain.txt", "a file, no directory\n");
  ASSERT_EQ(::mkdir(dir.file("subdir").c_str(), 0755), 0);
  ASSERT_TRUE(make_socket(dir.file("socket")));
  // One character more than the 255 that Linux file systems commonly allow in a name, yet still
  // within the 256 that are kept, so the cut does not shorten it to a valid one. Its full path is
  // too long for the report, which shows the bare name.
  std::string name_too_long(256, 'n');
  struct Case {
    std::string statement;
    int system_error;
    int number;
    std::string message;
  };
  // Different system errors can share a number: ENOENT and ENOTDIR both give 29, and the system's
  // own message tells them apart. A directory is refused under either status, and a trailing slash
  // stays in the reported path. The unit numbers vary so that a report naming a wrong unit would
  // show.
  const Case cases[] = {
      {"connect 1 old absent.par", ENOENT, 29, "file not found, unit 1, file " + dir.file("absent.par")},
      {"connect 2 unknown nodir/new.dat", ENOENT, 29, "file not found, unit 2, file " + dir.file("nodir/new.dat")},
      {"connect 3 unknown plain.txt/new.dat", ENOTDIR, 29,
       "file not found, unit 3, file " + dir.file("plain.txt/new.dat")},
      {"connect 4 unknown subdir", EISDIR, 30, "open failure, unit 4, file " + dir.file("subdir")},
      {"connect 4 old subdir/", EISDIR, 30, "open failure, unit 4, file " + dir.file("subdir/")},
      {"connect 7 unknown " + name_too_long, ENAMETOOLONG, 43,
       "file name specification error, unit 7, file " + name_too_long},
      {"connect 8 old socket", ENXIO, 42, "no such device, unit 8, file " + dir.file("socket")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    Result result = run({c.statement, "write 6 not reached"}, in(dir));
    expect_severe_end(result, c.system_error, c.number, c.message);
    EXPECT_EQ(result.output, "");
  }
  EXPECT_FALSE(dir.exists("absent.par"));
}

TEST(ConnectionFailure, NameWithANulInsideIsAFileNameError) {
  ScratchDir dir;
  // A decoy: a name handled as a C string would end at the NUL, open this file and read from it
  // without complaint.
  dir.write("ab", "would be the file if the name were cut\n");
  Result result = run({"connect 2 unknown ab\\0cd", "read 2"}, in(dir));
  // The report shows the name up to the NUL, never the byte itself.
  expect_severe_end(result, 0, 43, "file name specification error, unit 2, file " + dir.file("ab"));
}

// A report is one line: a control character of a name shows as '?'.
TEST(ConnectionFailure, ControlCharactersOfANameDoNotReachTheReport) {
  ScratchDir dir;
  Result result = run({"connect 2 old a\\nb\\tc\\rd"}, in(dir));
  expect_severe_end(result, ENOENT, 29, "file not found, unit 2, file " + dir.file("a?b?c?d"));
}

// --- the lock ---------------------------------------------------------------

TEST(Lock, FileConnectedByAnotherRunCannotBeConnected) {
  ScratchDir dir;
  // The write comes before the ready line, so once that line is seen the file is connected and has
  // its record. The read from unit 5 then keeps the run, and with it the lock, alive.
  DriverRun holder({"connect 2 unknown held.dat", "write 2 mine", "write 6 ready", "read 5"}, waiting_in(dir));
  ASSERT_TRUE(holder.wait_for_output("ready\r\n"));

  // Status old is refused like unknown: a locked file does not fall back to a read-only
  // connection.
  for (const char* statement : {"connect 3 unknown held.dat", "connect 3 old held.dat"}) {
    SCOPED_TRACE(statement);
    Result second = run({statement, "write 3 theirs"}, in(dir));
    // A cause the user can act on, not the lock's "Resource temporarily unavailable".
    EXPECT_EQ(second.errors,
              "forrtl: The process cannot access the file because it is being used by another process.\n"
              "forrtl: severe (30): open failure, unit 3, file " +
                  dir.file("held.dat") + "\n");
    EXPECT_EQ(second.exit_status, 30);
  }
  // Read while the holder still waits: its record is already in the file, and the refused runs
  // neither cut the file nor added to it.
  EXPECT_EQ(dir.read("held.dat"), records({"mine"}));

  // Completes the holder's pending read; its last statement done, the run ends.
  holder.send_input("done\n");
  Result first = holder.finish();
  expect_normal_end(first);
  EXPECT_EQ(first.output, records({"ready", "done"}));

  // The end of the run released the file.
  Result third = run({"connect 3 old held.dat", "read 3", "write 3 theirs"}, in(dir));
  expect_normal_end(third);
  // The third run read the one record first, so its write lands behind it and cuts nothing away.
  EXPECT_EQ(dir.read("held.dat"), records({"mine", "theirs"}));
}

// --- the cut rule -----------------------------------------------------------

struct CutCase {
  const char* what;
  // No value means that the file does not exist when the run starts.
  std::optional<std::string> before;  // the file's contents before the run
  std::vector<std::string> statements;
  std::string after;
  std::string output;
  int exit_status;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const CutCase& c, std::ostream* out) { *out << c.what; }

class CutRule : public testing::TestWithParam<CutCase> {};

TEST_P(CutRule, FileHoldsWhatTheRunWrote) {
  ScratchDir dir;
  const CutCase& c = GetParam();
  if (c.before) dir.write("report.txt", *c.before);
  Result result = run(c.statements, in(dir));
  // Cases with fail-memory expect 41, the status of that severe error; the error text is added to
  // the message because the table does not hold it.
  EXPECT_EQ(result.exit_status, c.exit_status) << result.errors;
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(dir.read("report.txt"), c.after);
}

// Longer than the new records, so that a missing cut would show: writing new and CR LF over the
// start would leave "irst" and the two later records behind.
const std::string old_report = "old first\r\nold second\r\nold third\r\n";

// The first write after a connection ends the file at the current position; connecting, reading
// and rewinding alone change no byte. After two reads of r1 to r4, writing w1 drops r3 and r4 and
// keeps r1 and r2 with their own line endings. After a rewind the position is the start, so w
// stands alone. A new connection starts at the beginning again, which is why c replaces a and b.
// In the last case the unit's old connection must be closed, its record written and its lock
// released, before the same file can be connected again.
INSTANTIATE_TEST_SUITE_P(
    Runs, CutRule,
    testing::Values(
        CutCase{"NothingWrittenKeepsTheFile", old_report, {"connect 4 unknown report.txt"}, old_report, "", 0},
        CutCase{"FailureBeforeTheFirstRecordKeepsTheFile",
                old_report,
                {"connect 4 unknown report.txt", "fail-memory"},
                old_report,
                "",
                41},
        CutCase{"FirstRecordEndsTheFile",
                old_report,
                {"connect 4 unknown report.txt", "write 4 new"},
                records({"new"}),
                "",
                0},
        CutCase{"LaterRecordsFollowIt",
                old_report,
                {"connect 4 unknown report.txt", "write 4 one", "write 4", "write 4   three  "},
                records({"one", "", "  three  "}),
                "",
                0},
        CutCase{"OldFilesAreCutToo", old_report, {"connect 4 old report.txt", "write 4 new"}, records({"new"}), "", 0},
        CutCase{"RecordsWrittenBeforeASevereErrorStay",
                old_report,
                {"connect 4 unknown report.txt", "write 4 a", "write 4 b", "fail-memory"},
                records({"a", "b"}),
                "",
                41},
        CutCase{"ReadRecordsStayAndTheNewOnesFollow",
                "r1\nr2\r\nr3\nr4\n",
                {"connect 4 unknown report.txt", "read 4", "read 4", "write 4 w1", "write 4 w2"},
                "r1\nr2\r\nw1\r\nw2\r\n",
                records({"r1", "r2"}),
                0},
        CutCase{"RewindBeforeTheFirstWriteLeavesOnlyNewRecords",
                "r1\nr2\nr3\n",
                {"connect 4 unknown report.txt", "read 4", "read 4", "rewind 4", "write 4 w"},
                records({"w"}),
                records({"r1", "r2"}),
                0},
        CutCase{"RewindThenReadStartsAgain",
                "r1\nr2\n",
                {"connect 4 old report.txt", "read 4", "rewind 4", "read 4"},
                "r1\nr2\n",
                records({"r1", "r1"}),
                0},
        CutCase{"DisconnectKeepsTheRecords",
                old_report,
                {"connect 4 unknown report.txt", "write 4 a", "disconnect 4"},
                records({"a"}),
                "",
                0},
        CutCase{"EachConnectionCutsAfresh",
                std::nullopt,
                {"connect 4 unknown report.txt", "write 4 a", "write 4 b", "disconnect 4",
                 "connect 4 unknown report.txt", "write 4 c"},
                records({"c"}),
                "",
                0},
        CutCase{"ConnectingAConnectedUnitDisconnectsItFirst",
                old_report,
                {"connect 4 unknown report.txt", "write 4 a", "connect 4 old report.txt", "read 4"},
                records({"a"}),
                records({"a"}),
                0}),
    [](const testing::TestParamInfo<CutCase>& case_info) { return std::string(case_info.param.what); });

// --- read-only files and refused access -------------------------------------

// Marks a file immutable for as long as it lives: nobody, not even root, may
// open it for writing.
class ImmutableFile {
 public:
  // Setting the flag may fail without a word; the caller has to ask active() before relying on the
  // protection.
  explicit ImmutableFile(const std::string& path) : path_(path) { set(true); }
  // An immutable file cannot be deleted either, so the flag must be gone before the scratch
  // directory is. The tests declare this object after the directory, and it is therefore destroyed
  // first.
  ~ImmutableFile() {
    if (active_) set(false);
  }
  // A copy's destructor would clear the flag while the other object still counted on it.
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool active() const { return active_; }

 private:
  void set(bool on) {
    // Read-only access is enough to change the flags, and it is the one way in once the file is
    // immutable: opening for writing would fail when the destructor comes to clear the flag.
    int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      // Changes the one bit and hands the others back as they were, since the call below sets the
      // whole word.
      flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
      // Follows the flag only when the system accepted the change. A file system without such
      // flags, or a user without the privilege, leaves it false and the tests skip.
      if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0) active_ = on;
    }
    ::close(fd);
  }

  std::string path_;
  bool active_ = false;
};

TEST(ReadOnlyFallback, WriteProtectedFileIsReadAndTheFirstWriteFails) {
  ScratchDir dir;
  dir.write("train.par", "0.5   Eta\r\n0.9   Alpha\r\n");
  ImmutableFile protect(dir.file("train.par"));
  if (!protect.active()) GTEST_SKIP() << "this file system or user cannot make a file immutable";

  // The connection falls back to reading, and both reads succeed; the refusal comes with the first
  // write, as 47 and not as a failure to open.
  Result result = run({"connect 1 old train.par", "read 1", "read 1", "write 1 overwritten"}, in(dir));
  EXPECT_EQ(result.output, records({"0.5   Eta", "0.9   Alpha"}));
  expect_severe_end(result, 0, 47, "write to READONLY file, unit 1, file " + dir.file("train.par"));
  EXPECT_EQ(dir.read("train.par"), "0.5   Eta\r\n0.9   Alpha\r\n");
}

TEST(ReadOnlyFallback, TwoRunsMayReadTheSameReadOnlyFile) {
  ScratchDir dir;
  dir.write("weights.dat", "w\n");
  ImmutableFile protect(dir.file("weights.dat"));
  if (!protect.active()) GTEST_SKIP() << "this file system or user cannot make a file immutable";

  // Neither run can write the file, so the two connections exist side by side, unlike the writable
  // file of the lock test, whose second run gets 30.
  DriverRun first({"connect 2 old weights.dat", "write 6 ready", "read 5"}, waiting_in(dir));
  ASSERT_TRUE(first.wait_for_output("ready\r\n"));
  Result second = run({"connect 2 old weights.dat", "read 2"}, in(dir));
  expect_normal_end(second);
  EXPECT_EQ(second.output, records({"w"}));
  first.send_input("end\n");
  expect_normal_end(first.finish());
}

// Runs that a file's permissions must refuse: as the user nobody when the
// test runs as root, who is refused nothing.
Options refusable(const ScratchDir& dir) {
  ::chmod(dir.path().c_str(), 0755);
  Options options(dir.path());
  // When the run is another user, the mode 0755 set above lets it enter the directory and read
  // there, but not create files.
  options.unprivileged = true;
  return options;
}

// Skips the test when the run could not be made refusable.
#define SKIP_UNLESS_REFUSABLE(result)                                                                \
  do {                                                                                               \
    if ((result).exit_status == test_support::cannot_drop_privileges || (result).exit_status == 127) \
      GTEST_SKIP() << "the driver cannot run as an unprivileged user here";                          \
  } while (0)

TEST(ReadOnlyFallback, FileWithoutWritePermissionIsReadOnly) {
  ScratchDir dir;
  dir.write("train.par", "read me\n");
  ASSERT_EQ(::chmod(dir.file("train.par").c_str(), 0444), 0);
  Result result = run({"connect 1 old train.par", "read 1", "write 1 x"}, refusable(dir));
  // GTEST_SKIP returns from the function it stands in, so the check is a macro expanded in the
  // test body. It comes first because a driver that never started would fail the comparisons
  // below.
  SKIP_UNLESS_REFUSABLE(result);
  EXPECT_EQ(result.output, records({"read me"}));
  expect_severe_end(result, 0, 47, "write to READONLY file, unit 1, file " + dir.file("train.par"));
  EXPECT_EQ(dir.read("train.par"), "read me\n");
}

TEST(AccessRefused, FileThatCannotBeReadEitherIsPermissionDenied) {
  ScratchDir dir;
  dir.write("secret.par", "hidden\n");
  // With mode 0 the fallback to reading is refused as well, so the connection itself fails with 9;
  // mode 0444 above let it succeed and failed at the write.
  ASSERT_EQ(::chmod(dir.file("secret.par").c_str(), 0), 0);
  Result result = run({"connect 1 old secret.par", "read 1"}, refusable(dir));
  SKIP_UNLESS_REFUSABLE(result);
  expect_severe_end(result, EACCES, 9, "permission to access file denied, unit 1, file " + dir.file("secret.par"));
  EXPECT_EQ(result.output, "");
}

TEST(AccessRefused, FileThatCannotBeCreatedIsPermissionDenied) {
  ScratchDir dir;
  Options options = refusable(dir);
  // Mode 0555 takes write permission from the owner too, so the refusal also holds when the test
  // and the run are the same ordinary user.
  ASSERT_EQ(::mkdir(dir.file("locked").c_str(), 0555), 0);
  Result result = run({"connect 4 unknown locked/report.txt"}, options);
  SKIP_UNLESS_REFUSABLE(result);
  expect_severe_end(result, EACCES, 9,
                    "permission to access file denied, unit 4, file " + dir.file("locked/report.txt"));
  EXPECT_FALSE(dir.exists("locked/report.txt"));
}

// --- device files -----------------------------------------------------------

TEST(DeviceFiles, NullDeviceTakesRecordsAndHasNone) {
  ScratchDir dir;
  // The first write must not fail for want of a file to cut: a device has no length to set.
  Result written = run({"connect 2 unknown /dev/null", "write 2 gone", "write 2 gone too", "write 6 done"}, in(dir));
  expect_normal_end(written);
  EXPECT_EQ(written.output, records({"done"}));

  Result read = run({"connect 2 old /dev/null", "read 2"}, in(dir));
  expect_severe_end(read, 0, 24, "end-of-file during read, unit 2, file /dev/null");
}

TEST(DeviceFiles, FullDeviceRefusesTheWrite) {
  ScratchDir dir;
  // The device opens normally and refuses the write with ENOSPC, so the report is 38, a write
  // error, with the system's message.
  Result result = run({"connect 3 old /dev/full", "write 3 x"}, in(dir));
  expect_severe_end(result, ENOSPC, 38, "error during write, unit 3, file /dev/full");
}

// A FIFO is opened at its first use, for writing only: its reader gets every
// record and then the end of the file.
TEST(DeviceFiles, FifoIsNotCut) {
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
  // Opening a FIFO for writing waits for a reader. The test itself is that reader, so the run has
  // to go on beside it; waiting here for its end would block both.
  DriverRun writer({"connect 2 old pipe", "write 2 through the pipe", "write 2 and on"}, in(dir));
  // Reads until the writer closes its end, so it has to come before finish.
  std::string received = read_file(dir.file("pipe"));
  expect_normal_end(writer.finish());
  EXPECT_EQ(received, records({"through the pipe", "and on"}));
}

TEST(DeviceFiles, StandardOutputByName) {
  ScratchDir dir;
  Result result =
      run({"write 6 console", "connect 3 unknown /dev/stdout", "write 3 by name", "write 6 again"}, in(dir));
  expect_normal_end(result);
  // Units 6 and 3 reach the same standard output in the order of the statements; neither holds a
  // record back past the other's.
  EXPECT_EQ(result.output, records({"console", "by name", "again"}));
}

}  // namespace
