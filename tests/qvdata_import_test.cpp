// qvdata import: the pattern file and parameter file it writes, byte for
// byte; that they pass the checker with no diagnostic and that Quendar
// trains on them to the end; that it never overwrites a file unasked; and
// its command line.

#include <gtest/gtest.h>

#include "fault_injection.h"
#include "qvcheck_test_files.h"
#include "qvdata_run.h"

namespace {

using namespace qvcheck_test;
using qvdata_test::run_qvdata;
using test_support::Result;
using test_support::ScratchDir;

// Two inputs and one target, decimal commas, fields separated by ';'.
const char* const sums_csv =
    "x1;x2;y\n"
    "0;0;2\n"
    "0;1,5;4\n"
    "4;0;4\n"
    "4;1,5;6\n";

TEST(Import, ScalesAndWritesThePatternFileAndItsParameterFile) {
  ScratchDir dir;
  dir.write("data.csv", sums_csv);
  Result result = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--decimal-comma",
                                    "--scale"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  // x1 in [0, 4], x2 in [0, 1.5], y in [2, 6]: 0.1 + 0.8 * (y - 2) / 4.
  EXPECT_EQ(result.output,
            "qvdata: scaled input 1 (x1): (value - 0) / 4\n"
            "qvdata: scaled input 2 (x2): (value - 0) / 1.5\n"
            "qvdata: scaled target 1 (y): 0.1 + 0.8 * (value - 2) / 4; back: value = 2 + (output - 0.1) * 5\n"
            "qvdata: wrote data.Pat (4 patterns) and data.Par\n");
  EXPECT_EQ(dir.read("data.Pat"),
            "Patterns from data.csv: 2 inputs, then 1 target\n"
            "0 0    0.1\n"
            "0 1    0.5\n"
            "1 0    0.5\n"
            "1 1    0.9\n");
  // The tolerance for a root-mean-square error of 0.1: 0.1^2 * 4 * 1 / 2.
  EXPECT_EQ(dir.read("data.Par"),
            "'data.Pat'           'pattern file'\n"
            "'data.Res'           'report file'\n"
            "0.5                  'learning rate Eta'\n"
            "0.9                  'momentum Alpha'\n"
            "2                    'input neurons'\n"
            "3                    'hidden neurons'\n"
            "1                    'output neurons'\n"
            "4                    'patterns'\n"
            "0.02                 'Error Tolerance'\n");
}

TEST(Import, ItsFilesPassTheCheckAndTrainToTheEnd) {
  ScratchDir dir;
  dir.write("data.csv", sums_csv);
  ASSERT_EQ(run_qvdata(dir, {"import", "data.csv", "--inputs=2", "--outputs=1", "--decimal-comma", "--scale"})
                .exit_status,
            0);
  Result check = run_qvcheck(dir, {"data.Par"});
  EXPECT_EQ(check.output,
            "qvcheck: data.Par: training parameter file; shape 2-3-1, 4 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n");
  EXPECT_EQ(check.exit_status, 0);

  Result training = test_support::run_program(dir, QUENDAR_PATH, "data.Par\n1\n");
  EXPECT_EQ(training.exit_status, 0) << training.errors;
  EXPECT_NE(training.output.find("Writing the converged weights in data.Res"), std::string::npos) << training.output;
  // Rows of 2 (three hidden), 3 (one output), 3 (u1), 1 (u2): 15 columns a
  // single and CR LF after each row.
  EXPECT_EQ(dir.read("FinalWeights.dat").size(), 3 * (2 * 15 + 2) + 2 * (3 * 15 + 2) + (15 + 2u));
  Result again = run_qvcheck(dir, {"data.Par"});
  EXPECT_EQ(again.output,
            "qvcheck: data.Par: training parameter file; shape 2-3-1, 4 patterns; stored weights fit; 0 errors, 0 "
            "warnings\n");
}

TEST(Import, KeepsTheNumbersAsWrittenWhenNotScaling) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sets"));
  dir.write("data.csv", "1,2.5,0.25\n3,4e1,0.75\n");
  Result result = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--output",
                                    "sets/mine", "--eta", "0.25", "--alpha", "0.5", "--hidden", "4", "--rms",
                                    "0.2"});
  EXPECT_EQ(result.output, "qvdata: wrote sets/mine.Pat (2 patterns) and sets/mine.Par\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir.read("sets/mine.Pat"),
            "Patterns from data.csv: 2 inputs, then 1 target\n"
            "1 2.5    0.25\n"
            "3 4E1    0.75\n");
  // 0.2^2 * 2 * 1 / 2
  EXPECT_EQ(dir.read("sets/mine.Par"),
            "'mine.Pat'           'pattern file'\n"
            "'mine.Res'           'report file'\n"
            "0.25                 'learning rate Eta'\n"
            "0.5                  'momentum Alpha'\n"
            "2                    'input neurons'\n"
            "4                    'hidden neurons'\n"
            "1                    'output neurons'\n"
            "2                    'patterns'\n"
            "0.04                 'Error Tolerance'\n");
  // The names are those of the run in the files' own directory.
  Result elsewhere = run_qvcheck(dir, {"sets/mine.Par"});
  EXPECT_EQ(elsewhere.output,
            "sets/mine.Par:1: error: the pattern file 'mine.Pat' does not exist: Quendar would create it empty and "
            "stop with \"end-of-file during read\"; check the name\n"
            "qvcheck: sets/mine.Par: training parameter file; shape 2-4-1, 2 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 1 error, 0 warnings\n");
  EXPECT_EQ(elsewhere.exit_status, 1);
  // Unscaled, the input 40 saturates the hidden neurons, and the check says so.
  test_support::Options in_sets(dir.file("sets"));
  Result there = test_support::ProgramRun(QVCHECK_PATH, {"mine.Par"}, in_sets).finish();
  EXPECT_EQ(there.output,
            "mine.Pat:3: warning: input 2 of pattern 2 is 40: with initial weights within (-1, 1) it alone can put "
            "a hidden neuron's net input beyond 10 or below -10, where the logistic's slope is below 0.0001 and "
            "the neuron barely learns; scale the inputs into [0, 1] (qvdata import --scale does)\n"
            "qvcheck: mine.Par: training parameter file; shape 2-4-1, 2 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 0 errors, 1 warning\n");
  EXPECT_EQ(there.exit_status, 0);
}

TEST(Import, TakesASpreadsheetsByteOrderMarkAndLineEnds) {
  ScratchDir dir;
  dir.write("data.csv", "\xEF\xBB\xBF" "1,2,0.5\r\n3,4,0.25\r\n");
  Result result = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1"});
  EXPECT_EQ(result.output, "qvdata: wrote data.Pat (2 patterns) and data.Par\n");
  EXPECT_EQ(dir.read("data.Pat"), "Patterns from data.csv: 2 inputs, then 1 target\n1 2    0.5\n3 4    0.25\n");
}

TEST(Import, NeverOverwritesWithoutForce) {
  ScratchDir dir;
  dir.write("data.csv", "1,2,0.5\n");
  ASSERT_EQ(run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1"}).exit_status, 0);
  dir.write("data.Pat", "mine\n");
  const std::string parameters = dir.read("data.Par");
  Result refused = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1"});
  EXPECT_EQ(refused.output,
            "data.Pat: error: exists already; give --force to overwrite it\n"
            "data.Par: error: exists already; give --force to overwrite it\n"
            "qvdata: nothing written: 2 errors\n");
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(dir.read("data.Pat"), "mine\n");
  EXPECT_EQ(dir.read("data.Par"), parameters);
  Result forced = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--force"});
  EXPECT_EQ(forced.exit_status, 0);
  EXPECT_EQ(dir.read("data.Pat"), "Patterns from data.csv: 2 inputs, then 1 target\n1 2    0.5\n");
}

// A write that fails leaves neither file, whichever fails: "nothing written"
// holds. A tmpfs of one page takes the pattern file of two rows but not the
// parameter file after it; the one of 1000 rows does not fit at all.
TEST(Import, OnAFullFileSystemLeavesNoFile) {
  for (int rows : {2, 1000}) {
    test_support::SmallFileSystem fs(4096);
    if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
    ScratchDir dir;
    std::string csv;
    for (int i = 0; i < rows; ++i) csv += std::to_string(i) + ",2,0.5\n";
    dir.write("data.csv", csv);
    Result result =
        run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--output", fs.file("d")});
    const std::string failed = fs.file(rows == 2 ? "d.Par" : "d.Pat");
    EXPECT_EQ(result.output, failed + ": error: cannot be written: No space left on device\n"
                                      "qvdata: nothing written: 1 error\n")
        << rows;
    EXPECT_EQ(result.exit_status, 1) << rows;
    EXPECT_TRUE(std::filesystem::is_empty(fs.path())) << rows << " rows: a file was left";
  }
}

struct BadCsv {
  const char* name;
  const char* csv_file;
  const char* csv;
  std::vector<std::string> options;
  const char* expected;
};

class BadCsvTest : public testing::TestWithParam<BadCsv> {};

TEST_P(BadCsvTest, WritesNothing) {
  const BadCsv& bad = GetParam();
  ScratchDir dir;
  dir.write(bad.csv_file, bad.csv);
  std::vector<std::string> arguments{"import", bad.csv_file, "--inputs", "2", "--outputs", "1"};
  arguments.insert(arguments.end(), bad.options.begin(), bad.options.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.output, bad.expected);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(snapshot(dir).size(), 1u) << "a file was written";
}

void PrintTo(const BadCsv& bad, std::ostream* out) { *out << bad.name; }

INSTANTIATE_TEST_SUITE_P(
    Table, BadCsvTest,
    testing::Values(
        BadCsv{"too_few_fields", "data.csv", "1,2,3\n1,2\n", {},
               "data.csv:2: error: the line has 2 fields, but --inputs 2 --outputs 1 needs 3 (separator ',')\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"decimal_comma_not_declared", "data.csv", "1;2,5;3\n", {},
               "data.csv:1: error: field 2 '2,5' is no number (for a decimal comma, give --decimal-comma)\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"word_in_a_data_line", "data.csv", "a,b,c\n1,2,3\n1,x,3\n", {},
               "data.csv:3: error: field 2 'x' is no number (for a decimal comma, give --decimal-comma)\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"header_only", "data.csv", "a,b,c\n", {},
               "data.csv: error: the file holds no data line, so there is no pattern to write\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"name_too_long", "a_very_long_name_of_data.csv", "1,2,3\n", {},
               "a_very_long_name_of_data.csv: error: the name 'a_very_long_name_of_data' is too long: the programs "
               "keep 20 characters of a file name, so NAME in NAME.Pat may have at most 16; give a shorter one "
               "with --output NAME\n"
               "qvdata: nothing written: 1 error\n"}),
    [](const testing::TestParamInfo<BadCsv>& bad) { return std::string(bad.param.name); });

struct Usage {
  const char* name;
  std::vector<std::string> arguments;
  const char* errors;
};

class UsageTest : public testing::TestWithParam<Usage> {};

TEST_P(UsageTest, IsRefusedWithStatus2) {
  ScratchDir dir;
  dir.write("d.csv", "1,2,3\n");
  Result result = run_qvdata(dir, GetParam().arguments);
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, std::string(GetParam().errors) + "Try 'qvdata --help'.\n");
  EXPECT_EQ(result.exit_status, 2);
  EXPECT_EQ(snapshot(dir).size(), 1u) << "a file was written";
}

void PrintTo(const Usage& usage, std::ostream* out) { *out << usage.name; }

INSTANTIATE_TEST_SUITE_P(
    Table, UsageTest,
    testing::Values(Usage{"no_command", {}, "qvdata: no command given\n"},
                    Usage{"unknown_command", {"export", "d.csv"}, "qvdata: unknown command export\n"},
                    Usage{"import_without_a_file", {"import", "--inputs", "2", "--outputs", "1"},
                          "qvdata: import needs a CSV file\n"},
                    Usage{"import_without_counts", {"import", "d.csv"},
                          "qvdata: import needs --inputs N and --outputs M\n"},
                    Usage{"count_that_is_no_number", {"import", "d.csv", "--inputs", "two", "--outputs", "1"},
                          "qvdata: --inputs takes a whole number from 0 to 1000000, not 'two'\n"},
                    Usage{"option_without_value", {"import", "d.csv", "--inputs", "2", "--outputs"},
                          "qvdata: --outputs needs a value\n"},
                    Usage{"unknown_option", {"import", "d.csv", "--bogus"}, "qvdata: unknown option --bogus\n"},
                    Usage{"comma_with_decimal_comma",
                          {"import", "d.csv", "--inputs", "1", "--outputs", "1", "--decimal-comma", "--separator",
                           ","},
                          "qvdata: with --decimal-comma the fields are separated by ';'\n"}),
    [](const testing::TestParamInfo<Usage>& usage) { return std::string(usage.param.name); });

TEST(CommandLine, HelpAndVersion) {
  ScratchDir dir;
  Result help = run_qvdata(dir, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.output.rfind("usage: qvdata import CSV_FILE", 0), 0u) << help.output;
  Result version = run_qvdata(dir, {"--version"});
  EXPECT_EQ(version.output, "qvdata 1.0\n");
  EXPECT_EQ(version.exit_status, 0);
}

}  // namespace
