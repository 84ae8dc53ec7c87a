// What the tools print is their product: qvcheck's report, qvdata's score,
// the import's account of what it wrote, --help and --version. When
// standard output cannot take it (a full disk, /dev/full; a closed
// descriptor), the tool says so on the error stream and fails: qvdata with
// 1, qvcheck with 3, a status of its own. A closed descriptor is never
// taken by a file the tool opens, so nothing lands in a user's files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "qvcheck_test_files.h"
#include "score_model.h"

namespace {

using check_test::snapshot;
using test_support::Options;
using test_support::ProgramRun;
using test_support::Result;
using test_support::ScratchDir;

// Two classes and one test row.
const char* const record =
    "qvdata 1\ntable\tt.csv\ncolumn\t1\tinput\tx\t0\t1\ncolumn\t2\tclass\tc\nclass\ta\nclass\tb\n"
    "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t2\t2\ntraining\t4\ntest\tt.csv\t1\nrow\t1\t2\ta\n";
const char* const results =
    "     For dataset      Calculated Output\r\n"
    "      (Strata)              (DF)\r\n"
    "     ------------     -----------------\r\n"
    "\r\n"
    "       1                    9.000\r\n"
    "       1                    1.000\r\n";

// With the prediction run of the test row whose outputs Vosmerk prints as
// `results`, which the score computes again.
void prepare(const ScratchDir& dir) {
  check_test::write_files(dir, check_test::training_files());
  dir.write("s.qvdata", record);
  score_test::write_prediction_run(dir, "s", {{9, 1}}, "s.wts");
  dir.write("s_test.out", results);
  dir.write("t.csv", "1,a\n2,b\n3,a\n4,b\n5,a\n6,b\n");
}

struct Command {
  const char* name;
  const char* program;
  std::vector<std::string> arguments;
  int status;  // when its output cannot be written
  const char* words;
};

void PrintTo(const Command& c, std::ostream* out) { *out << c.name; }

const char* const report_lost = "qvcheck: the report could not be written: ";
const char* const output_lost = "qvdata: the output could not be written: ";

const Command commands[] = {
    {"qvcheck_report", QVCHECK_PATH, {"Q.Par"}, 3, report_lost},
    {"qvcheck_help", QVCHECK_PATH, {"--help"}, 3, report_lost},
    {"qvcheck_version", QVCHECK_PATH, {"--version"}, 3, report_lost},
    {"qvdata_help", QVDATA_PATH, {"--help"}, 1, output_lost},
    {"qvdata_version", QVDATA_PATH, {"--version"}, 1, output_lost},
    {"qvdata_score", QVDATA_PATH, {"score", "s"}, 1, output_lost},
    {"qvdata_score_tsv", QVDATA_PATH, {"score", "s", "--format", "tsv"}, 1, output_lost},
    {"qvdata_import",
     QVDATA_PATH,
     {"import", "t.csv", "--class", "2", "--split", "0.4", "--seed", "1"},
     1,
     output_lost},
};

class LostOutput : public testing::TestWithParam<Command> {};

Result run(const ScratchDir& dir, const Command& c, Options options) {
  options.directory = dir.path();
  return ProgramRun(c.program, c.arguments, options).finish();
}

// The files a run leaves, against those of the same run with its output
// taken: the same names and bytes.
std::map<std::string, std::string> files_of_a_plain_run(const Command& c) {
  ScratchDir dir;
  prepare(dir);
  Result plain = run(dir, c, {});
  EXPECT_EQ(plain.exit_status, 0) << plain.output << plain.errors;
  EXPECT_NE(plain.output, "");
  return snapshot(dir);
}

TEST_P(LostOutput, OnAFullDevice) {
  const Command& c = GetParam();
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (full < 0) GTEST_SKIP() << "no /dev/full on this machine";
  const auto expected_files = files_of_a_plain_run(c);
  ScratchDir dir;
  prepare(dir);
  Options options;
  options.output_descriptor = full;
  Result result = run(dir, c, options);
  ::close(full);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.errors, std::string(c.words) + "No space left on device\n");
  EXPECT_EQ(snapshot(dir), expected_files);
}

TEST_P(LostOutput, OnAClosedDescriptor) {
  const Command& c = GetParam();
  const auto expected_files = files_of_a_plain_run(c);
  ScratchDir dir;
  prepare(dir);
  Options options;
  options.closed_descriptors = {STDOUT_FILENO};
  Result result = run(dir, c, options);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(result.errors, std::string(c.words) + "Bad file descriptor\n");
  EXPECT_EQ(snapshot(dir), expected_files);
}

INSTANTIATE_TEST_SUITE_P(Commands, LostOutput, testing::ValuesIn(commands),
                         [](const testing::TestParamInfo<Command>& c) { return std::string(c.param.name); });

// With the error stream closed too, a file the tool opens takes neither
// descriptor: the files are those of a plain run, and the status tells.
TEST(LostOutput, BothStreamsClosed) {
  const Command& import = commands[std::size(commands) - 1];
  const auto expected_files = files_of_a_plain_run(import);
  ScratchDir dir;
  prepare(dir);
  Options options;
  options.closed_descriptors = {STDOUT_FILENO, STDERR_FILENO};
  Result result = run(dir, import, options);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(snapshot(dir), expected_files);
}

}  // namespace
