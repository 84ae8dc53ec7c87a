// How a real run ends: the program end, the report of a severe error on the
// error stream (or the file FORT0 names), its exit status, and the console
// units with their stand-ins FORT5 and FORT6.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "driver_run.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

// Runs the driver on short lists of statements and checks what the run leaves behind: console
// output, error stream, exit status and files. Each test owns a fresh ScratchDir, makes it the
// run's directory, and sets the input, descriptors or FORT variables before the run starts. A
// statement's place in the list matters, since those before a severe error must leave their
// records and those after it must leave nothing. Expected output is built with CR LF record ends,
// expected reports with LF.
Options in(const ScratchDir& dir) { return Options(dir.path()); }

TEST(ProgramEnd, PrintsNothingAndEndsWithStatusZero) {
  ScratchDir dir;
  // Unit 4 is never disconnected, so the record found in report.txt afterwards shows that ending
  // the program is enough to bring it to the file.
  Result result = run({"connect 4 unknown report.txt", "write 4 last record", "write 6 on the console"}, in(dir));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, records({"on the console"}));
  // Files stay in place, with their records.
  EXPECT_EQ(dir.read("report.txt"), records({"last record"}));
}

TEST(ProgramEnd, RunWithoutStatementsEndsWithStatusZero) {
  ScratchDir dir;
  Result result = run({}, in(dir));
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.exit_status, 0);
}

// The path of the scratch directory is known only once the test runs, so the table holds a mark
// that the test replaces.
struct SevereCase {
  int number;
  std::string message;  // for unit 2 on the file data.dat of the run's directory ("@" stands for it)
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const SevereCase& c, std::ostream* out) { *out << c.number; }

class SevereError : public testing::TestWithParam<SevereCase> {};

TEST_P(SevereError, IsReportedAndItsNumberIsTheExitStatus) {
  ScratchDir dir;
  std::string message = GetParam().message;
  // Only the first mark is replaced, which is enough for one file name per message.
  if (std::size_t at = message.find('@'); at != std::string::npos) message.replace(at, 1, dir.file("data.dat"));
  // The "fail" statement raises the error by number, so each row can be tested without bringing
  // about its real cause. The last write is there to be missing from the output.
  Result result = run({"write 6 before", "connect 2 unknown data.dat", "write 2 kept",
                       "fail 2 " + std::to_string(GetParam().number), "write 6 after"},
                      in(dir));
  // System error 0 means no system call failed, so the report is the single "forrtl: severe" line.
  EXPECT_EQ(result.errors, severe_report(0, GetParam().number, message));
  // A process can hand back only the low eight bits of its exit status; the table's numbers, 9 to
  // 66, pass through whole.
  EXPECT_EQ(result.exit_status, GetParam().number);
  // The console and the file keep everything written before the error.
  EXPECT_EQ(result.output, records({"before"}));
  EXPECT_EQ(dir.read("data.dat"), records({"kept"}));
}

INSTANTIATE_TEST_SUITE_P(Table, SevereError,
                         testing::Values(SevereCase{9, "permission to access file denied, unit 2, file @"},
                                         SevereCase{24, "end-of-file during read, unit 2, file @"},
                                         SevereCase{28, "CLOSE error, unit 2, file @"},
                                         SevereCase{29, "file not found, unit 2, file @"},
                                         SevereCase{30, "open failure, unit 2, file @"},
                                         SevereCase{38, "error during write, unit 2, file @"},
                                         SevereCase{39, "error during read, unit 2, file @"},
                                         SevereCase{42, "no such device, unit 2, file @"},
                                         SevereCase{43, "file name specification error, unit 2, file @"},
                                         SevereCase{47, "write to READONLY file, unit 2, file @"},
                                         SevereCase{59, "list-directed I/O syntax error, unit 2, file @"},
                                         SevereCase{60, "infinite format loop, unit 2, file @"},
                                         SevereCase{61, "format/variable-type mismatch, unit 2, file @"},
                                         SevereCase{64, "input conversion error, unit 2, file @"},
                                         SevereCase{66, "output statement overflows record, unit 2, file @"}),
                         [](const testing::TestParamInfo<SevereCase>& case_info) {
                           // The names come from the numbers, so a second row with the same number
                           // would clash.
                           return "Error" + std::to_string(case_info.param.number);
                         });

TEST(SevereError, InsufficientMemoryNamesNoUnit) {
  ScratchDir dir;
  // This error has its own statement because its report takes no unit, unlike those raised by
  // "fail 2 n".
  Result result = run({"write 6 before", "fail-memory", "write 6 after"}, in(dir));
  EXPECT_EQ(result.errors, "forrtl: severe (41): insufficient virtual memory\n");
  EXPECT_EQ(result.exit_status, 41);
  EXPECT_EQ(result.output, records({"before"}));
}

TEST(SevereError, LaterStatementsAreNotPerformed) {
  ScratchDir dir;
  // The first file does not exist and is asked for as "old", which fails with 29. The second
  // connection must then leave no trace on disk.
  Result result = run({"connect 1 old missing.par", "connect 2 unknown created.dat"}, in(dir));
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_FALSE(dir.exists("created.dat"));
}

// --- the console units ------------------------------------------------------

TEST(ConsoleUnits, ReadStandardInputAndWriteStandardOutput) {
  ScratchDir dir;
  Options options = in(dir);
  // One line ends with CR LF and the other with LF. Both ends must be removed: a CR kept from the
  // first would show up as "\r\r\n" when the record is echoed. The blanks around the second line
  // belong to it and must survive.
  options.input = "train.par\r\n  second line  \n";
  Result result = run({"write 6 Please give me the filename", "read 5", "read 5"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, records({"Please give me the filename", "train.par", "  second line  "}));
}

TEST(ConsoleUnits, EndOfConsoleInputNamesCONIN) {
  ScratchDir dir;
  Options options = in(dir);
  // The last line has no line feed. The second read therefore ends in end-of-file, and the
  // unfinished text is not handed over as a record.
  options.input = "only line\nno line feed";
  Result result = run({"read 5", "read 5"}, options);
  EXPECT_EQ(result.errors, severe_report(0, 24, "end-of-file during read, unit 5, file CONIN$"));
  EXPECT_EQ(result.exit_status, 24);
  EXPECT_EQ(result.output, records({"only line"}));
}

TEST(ConsoleUnits, FailingConsoleReadNamesCONIN) {
  ScratchDir dir;
  // A directory as standard input: every read of it fails.
  int directory = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Stops the test before the run if the directory could not be opened, since the run would
  // otherwise get an invalid descriptor as its input.
  ASSERT_GE(directory, 0);
  Options options = in(dir);
  options.input_descriptor = directory;
  Result result = run({"read 5"}, options);
  ::close(directory);
  // The system refuses to read a directory with EISDIR. That makes this error 39 with a system
  // line, not the end-of-file error 24.
  EXPECT_EQ(result.errors, severe_report(EISDIR, 39, "error during read, unit 5, file CONIN$"));
  EXPECT_EQ(result.exit_status, 39);
}

TEST(ConsoleUnits, FailingConsoleWriteNamesCONOUT) {
  ScratchDir dir;
  Options options = in(dir);
  options.output_closed = true;
  Result result = run({"connect 4 unknown report.txt", "write 4 kept", "write 6 nobody reads this"}, options);
  // EPIPE comes from writing to a pipe nobody reads. By default SIGPIPE would end the process at
  // that point, so the report and status 38 also show that the run outlives the signal.
  EXPECT_EQ(result.errors, severe_report(EPIPE, 38, "error during write, unit 6, file CONOUT$"));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(dir.read("report.txt"), records({"kept"}));
}

TEST(ConsoleUnits, DisconnectedConsoleIsConnectedAgainOnItsNextUse) {
  ScratchDir dir;
  Options options = in(dir);
  options.input = "one\n";
  // Each disconnection is followed by a write to unit 6: the first must connect the console again,
  // and the second shows that giving up unit 5 does not affect unit 6.
  Result result = run({"write 6 a", "disconnect 6", "write 6 b", "read 5", "disconnect 5", "write 6 c"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  // Disconnection leaves the standard streams open.
  EXPECT_EQ(result.output, records({"a", "b", "one", "c"}));
}

// --- FORT0: the reports go to a file ----------------------------------------

TEST(Fort0, FirstReportAppendsToTheNamedFile) {
  ScratchDir dir;
  // The earlier content makes the difference between appending and replacing visible.
  dir.write("reports.txt", "an earlier run's line\n");
  Options options = in(dir);
  options.environment = {"FORT0=reports.txt"};
  Result result = run({"write 6 before", "connect 1 old missing.par"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.output, records({"before"}));
  // The statement gave the bare name missing.par, but the report shows its full path. Both lines
  // of the report, the system's and the severe one, go to the file.
  EXPECT_EQ(
      dir.read("reports.txt"),
      "an earlier run's line\n" + severe_report(ENOENT, 29, "file not found, unit 1, file " + dir.file("missing.par")));
}

TEST(Fort0, MissingFileIsCreatedByTheFirstReport) {
  ScratchDir dir;
  Options options = in(dir);
  // An absolute name this time; the test above uses one relative to the run's directory.
  options.environment = {"FORT0=" + dir.file("reports.txt")};
  Result result = run({"fail-memory"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(dir.read("reports.txt"), "forrtl: severe (41): insufficient virtual memory\n");
}

TEST(Fort0, RunWithoutAReportLeavesNoFile) {
  ScratchDir dir;
  Options options = in(dir);
  options.environment = {"FORT0=reports.txt"};
  Result result = run({"write 6 fine"}, options);
  EXPECT_EQ(result.exit_status, 0);
  // The file may be created only when there is something to report, not at program start, so a
  // good run leaves the directory as it was.
  EXPECT_FALSE(dir.exists("reports.txt"));
}

TEST(Fort0, UnopenableFileLeavesTheReportOnTheErrorStream) {
  ScratchDir dir;
  Options options = in(dir);
  // The directory nodir does not exist, so the file cannot be created either. The error stream
  // must then hold the original report alone, with no word about the failed opening, and the exit
  // status stays that of the first error.
  options.environment = {"FORT0=nodir/reports.txt"};
  Result result = run({"fail-memory"}, options);
  EXPECT_EQ(result.errors, "forrtl: severe (41): insufficient virtual memory\n");
  EXPECT_EQ(result.exit_status, 41);
}

// --- FORT5 and FORT6: files stand in for the console ------------------------

TEST(Fort5, NamedFileIsTheConsoleInput) {
  ScratchDir dir;
  dir.write("answers.txt", "train.par\r\n1\r\n");
  Options options = in(dir);
  // Blanks around the name are dropped; kept, they would name a file that does not exist.
  options.environment = {"FORT5=  answers.txt  "};
  // Standard input has a line ready, so a read that went to the wrong place would show "not read"
  // in the output.
  options.input = "not read\n";
  Result result = run({"read 5", "read 5"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, records({"train.par", "1"}));
  // Reading must leave the file as it was, byte for byte.
  EXPECT_EQ(dir.read("answers.txt"), "train.par\r\n1\r\n");
}

TEST(Fort5, MissingFileIsFileNotFoundOnUnit5) {
  ScratchDir dir;
  Options options = in(dir);
  options.environment = {"FORT5=answers.txt"};
  // The prompt comes out before the error, which shows that the missing file is noticed at the
  // first read and not at program start.
  Result result = run({"write 6 prompt", "read 5"}, options);
  EXPECT_EQ(result.errors, severe_report(ENOENT, 29, "file not found, unit 5, file " + dir.file("answers.txt")));
  EXPECT_EQ(result.exit_status, 29);
  EXPECT_EQ(result.output, records({"prompt"}));
  // A unit meant for reading must not create its missing file.
  EXPECT_FALSE(dir.exists("answers.txt"));
}

TEST(Fort5, EndOfTheFileNamesIt) {
  ScratchDir dir;
  // An empty file has no first record, so the very first read meets the end. The report gives the
  // file's path where the real console would give CONIN$.
  dir.write("answers.txt", "");
  Options options = in(dir);
  options.environment = {"FORT5=answers.txt"};
  Result result = run({"read 5"}, options);
  EXPECT_EQ(result.errors, severe_report(0, 24, "end-of-file during read, unit 5, file " + dir.file("answers.txt")));
}

TEST(Fort6, MissingFileIsCreatedAndTakesTheConsoleOutput) {
  ScratchDir dir;
  Options options = in(dir);
  options.environment = {"FORT6=console.txt"};
  Result result = run({"write 6 first", "write 6 second"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  // Nothing may be doubled on standard output while the file stands in for it.
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(dir.read("console.txt"), records({"first", "second"}));
}

TEST(Fort6, ExistingFileFollowsTheCutRule) {
  ScratchDir dir;
  dir.write("console.txt", "an old console\r\nof two lines\r\n");
  Options options = in(dir);
  options.environment = {"FORT6=console.txt"};
  // This run connects another unit but never uses unit 6, so the old console text must stay
  // complete: setting the variable alone changes nothing.
  Result untouched = run({"connect 2 unknown other.txt"}, options);
  EXPECT_EQ(untouched.exit_status, 0);
  EXPECT_EQ(dir.read("console.txt"), "an old console\r\nof two lines\r\n");
  // The first write replaces the whole old content. Of the two old lines neither remains, though
  // the new record is shorter than they are.
  Result written = run({"write 6 new"}, options);
  EXPECT_EQ(written.exit_status, 0);
  EXPECT_EQ(dir.read("console.txt"), records({"new"}));
}

TEST(Fort6, ReportsNameTheFile) {
  ScratchDir dir;
  Options options = in(dir);
  options.environment = {"FORT6=console.txt"};
  // The write succeeds, and then the error is raised on unit 6 by number. The report must give the
  // path of the file instead of CONOUT$, and the record already written must stay.
  Result result = run({"write 6 kept", "fail 6 38"}, options);
  EXPECT_EQ(result.errors, severe_report(0, 38, "error during write, unit 6, file " + dir.file("console.txt")));
  EXPECT_EQ(result.exit_status, 38);
  EXPECT_EQ(dir.read("console.txt"), records({"kept"}));
}

TEST(Fort6, UnwritableNameFailsOnTheFirstConsoleWrite) {
  ScratchDir dir;
  Options options = in(dir);
  options.environment = {"FORT6=nodir/console.txt"};
  Result result = run({"write 6 lost"}, options);
  // The missing directory makes the opening fail with ENOENT, which is reported as 29, file not
  // found, even though the unit is being written.
  EXPECT_EQ(result.errors, severe_report(ENOENT, 29, "file not found, unit 6, file " + dir.file("nodir/console.txt")));
  EXPECT_EQ(result.exit_status, 29);
}

TEST(AllReports, GoToFort0EvenWhenFort6IsSet) {
  ScratchDir dir;
  Options options = in(dir);
  // All three variables are set at once, and the missing input file brings about the report. It
  // must reach reports.txt only: console.txt keeps just the prompt, and both standard streams stay
  // empty.
  options.environment = {"FORT0=reports.txt", "FORT5=absent.txt", "FORT6=console.txt"};
  Result result = run({"write 6 prompt", "read 5"}, options);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(dir.read("console.txt"), records({"prompt"}));
  EXPECT_EQ(dir.read("reports.txt"),
            severe_report(ENOENT, 29, "file not found, unit 5, file " + dir.file("absent.txt")));
}

}  // namespace
