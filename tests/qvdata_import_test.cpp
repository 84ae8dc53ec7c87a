// qvdata import: every file it writes, byte for byte, against expectations
// worked out by hand for small tables; that they pass the checker with no
// diagnostic and that Quendar trains on them to the end; bad tables, which
// get a clear message and no file; that it never overwrites a file unasked,
// nor leaves part of its files on a full disk; and its command line.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <tuple>

#include "fault_injection.h"
#include "qvcheck_test_files.h"
#include "qvdata_run.h"
#include "toolkit/number_text.h"
#include "usage_case.h"

namespace {

using namespace check_test;
using data_test::run_qvdata;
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
  Result result = run_qvdata(
      dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--decimal-comma", "--scale", "--rms", "0.1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  // x1 in [0, 4], x2 in [0, 1.5], y in [2, 6]: 0.1 + 0.8 * (y - 2) / 4.
  EXPECT_EQ(result.output,
            "qvdata: scaled input 1 (x1): (value - 0) / 4\n"
            "qvdata: scaled input 2 (x2): (value - 0) / 1.5\n"
            "qvdata: scaled target 3 (y): 0.1 + 0.8 * (value - 2) / 4; back: value = 2 + (output - 0.1) * 5\n"
            "qvdata: Error Tolerance 0.18: a root-mean-square output error of 0.1, plus 0.16 for the scatter of "
            "the rows about their nearest rows\n"
            "qvdata: wrote data.Pat (4 patterns), data.Par and data.qvdata\n");
  EXPECT_EQ(dir.read("data.Pat"),
            "Patterns from data.csv: 2 inputs, then 1 target\n"
            "0 0    0.1\n"
            "0 1    0.5\n"
            "1 0    0.5\n"
            "1 1    0.9\n");
  // The tolerance for a root-mean-square error of 0.1, 0.1^2 * 4 * 1 / 2 =
  // 0.02, and the scatter: four rows are too few for the plane of a row's
  // neighbours, so each row's nearest counts (ties to the earlier row). The
  // scaled inputs are the corners of the unit square and the targets 0.1,
  // 0.5, 0.5, 0.9: the nearest of (0, 0) is (0, 1), of (0, 1) and (1, 0) it
  // is (0, 0), of (1, 1) it is (0, 1); each differs by 0.4, and a quarter of
  // 4 * 0.16 is 0.16. The default Eta, Alpha and hidden neurons (at least 8).
  EXPECT_EQ(dir.read("data.Par"),
            "'data.Pat'           'pattern file'\n"
            "'data.Res'           'report file'\n"
            "0.1                  'learning rate Eta'\n"
            "0.5                  'momentum Alpha'\n"
            "2                    'input neurons'\n"
            "8                    'hidden neurons'\n"
            "1                    'output neurons'\n"
            "4                    'patterns'\n"
            "0.18                 'Error Tolerance'\n");
}

TEST(Import, ItsFilesPassTheCheckAndTrainToTheEnd) {
  ScratchDir dir;
  dir.write("data.csv", sums_csv);
  ASSERT_EQ(
      run_qvdata(dir, {"import", "data.csv", "--inputs=2", "--outputs=1", "--decimal-comma", "--scale"}).exit_status,
      0);
  Result check = run_qvcheck(dir, {"data.Par"});
  EXPECT_EQ(check.output,
            "qvcheck: data.Par: training parameter file; shape 2-8-1, 4 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n");
  EXPECT_EQ(check.exit_status, 0);

  Result training = test_support::run_program(dir, QUENDAR_PATH, "data.Par\n1\n");
  EXPECT_EQ(training.exit_status, 0) << training.errors;
  EXPECT_NE(training.output.find("Writing the converged weights in data.Res"), std::string::npos) << training.output;
  // Rows of 2 (eight hidden), 8 (one output), 8 (u1), 1 (u2): 15 columns a
  // single, five to a line, and CR LF after each line.
  EXPECT_EQ(dir.read("FinalWeights.dat").size(), 8 * (2 * 15 + 2) + 2 * ((5 * 15 + 2) + (3 * 15 + 2)) + (15 + 2u));
  Result again = run_qvcheck(dir, {"data.Par"});
  EXPECT_EQ(again.output,
            "qvcheck: data.Par: training parameter file; shape 2-8-1, 4 patterns; stored weights fit; 0 errors, 0 "
            "warnings\n");
}

TEST(Import, KeepsTheNumbersAsWrittenWhenNotScaling) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sets"));
  dir.write("data.csv", "1,2.5,0.25\n3,4e1,0.75\n");
  Result result = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--output", "sets/mine",
                                   "--eta", "0.25", "--alpha", "0.5", "--hidden", "4", "--rms", "0.2", "--no-scale"});
  // 0.2^2 * 2 * 1 / 2 = 0.04, and each row is the other's nearest: a
  // quarter of (0.75 - 0.25)^2 twice, 0.125.
  EXPECT_EQ(result.output,
            "qvdata: Error Tolerance 0.165: a root-mean-square output error of 0.2, plus 0.125 for the scatter of "
            "the rows about their nearest rows\n"
            "qvdata: wrote sets/mine.Pat (2 patterns), sets/mine.Par and sets/mine.qvdata\n");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(dir.read("sets/mine.Pat"),
            "Patterns from data.csv: 2 inputs, then 1 target\n"
            "1 2.5    0.25\n"
            "3 4E1    0.75\n");
  EXPECT_EQ(dir.read("sets/mine.Par"),
            "'mine.Pat'           'pattern file'\n"
            "'mine.Res'           'report file'\n"
            "0.25                 'learning rate Eta'\n"
            "0.5                  'momentum Alpha'\n"
            "2                    'input neurons'\n"
            "4                    'hidden neurons'\n"
            "1                    'output neurons'\n"
            "2                    'patterns'\n"
            "0.165                'Error Tolerance'\n");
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
  dir.write("data.csv",
            "\xEF\xBB\xBF"
            "1,2,0.5\r\n3,4,0.25\r\n");
  Result result = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--no-scale"});
  // Each row is the other's nearest: (0.5 - 0.25)^2 twice, a quarter of it
  // 0.03125; with 0.02^2 * 2 rows * 1 output / 2 = 0.0004, 0.03165.
  EXPECT_EQ(result.output,
            "qvdata: Error Tolerance 0.03165: a root-mean-square output error of 0.02, plus 0.0312 for the scatter "
            "of the rows about their nearest rows\n"
            "qvdata: wrote data.Pat (2 patterns), data.Par and data.qvdata\n");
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
            "data.qvdata: error: exists already; give --force to overwrite it\n"
            "qvdata: nothing written: 3 errors\n");
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(dir.read("data.Pat"), "mine\n");
  EXPECT_EQ(dir.read("data.Par"), parameters);
  Result forced = run_qvdata(dir, {"import", "data.csv", "--inputs", "2", "--outputs", "1", "--force"});
  EXPECT_EQ(forced.exit_status, 0);
  // One row: its inputs never change in training, and its target is the
  // middle of the scaled targets.
  EXPECT_EQ(dir.read("data.Pat"), "Patterns from data.csv: 2 inputs, then 1 target\n0 0    0.5\n");
}

// A write that fails leaves no file, whichever fails: "nothing written"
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
    EXPECT_EQ(result.output, failed +
                                 ": error: cannot be written: No space left on device\n"
                                 "qvdata: nothing written: 1 error\n")
        << rows;
    EXPECT_EQ(result.exit_status, 1) << rows;
    EXPECT_TRUE(std::filesystem::is_empty(fs.path())) << rows << " rows: a file was left";
  }
}

// The line of a console that holds `words`, without the memory figure of
// the machine at the moment it was measured; empty where there is none.
std::string store_line(const std::string& console, const std::string& words) {
  std::istringstream lines(console);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(words) == std::string::npos) continue;
    static const std::regex figure("more than the [0-9.]+ [KMGT]iB of memory");
    return std::regex_replace(line, figure, "more than the # of memory");
  }
  return {};
}

// A network no machine here can hold: 100000 inputs and a million hidden
// neurons are 1e11 weights, 373 GiB for Vosmerk and more for Quendar's
// previous changes. The import warns of both runs in the checker's own
// words (the checker calls it an error of the file) and writes its files.
TEST(Import, WarnsOfStoresBeyondTheMachinesMemory) {
  const double physical =
      static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGE_SIZE));
  if (physical >= 300.0 * (1 << 30)) GTEST_SKIP() << "this machine has 300 GiB of memory or more";
  ScratchDir dir;
  std::string csv;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 100000; ++c) csv += r % 2 == 0 ? "0," : "1,";
    csv += "0.5\n";
  }
  dir.write("w.csv", csv);
  Result result = run_qvdata(dir, {"import", "w.csv", "--inputs", "100000", "--outputs", "1", "--hidden", "1000000",
                                   "--split", "0.5", "--seed", "1", "--rms", "0.1"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  for (const auto& [file, program, row] :
       {std::tuple{"w.Par", "Quendar", "pattern"}, {"w_test.Par", "Vosmerk", "dataset"}}) {
    SCOPED_TRACE(file);
    const std::string warning = store_line(result.output, std::string(file) + ": warning: the stores");
    EXPECT_TRUE(std::regex_match(
        warning, std::regex(std::string(file) +
                            ": warning: the stores of these counts take [0-9.]+ [GT]iB, more "
                            "than the # of memory this machine can give a run now: " +
                            program +
                            " stops with \"insufficient virtual memory\" before it "
                            "reads a " +
                            row + "; lower the counts, or run " + program + " where more memory is free")))
        << result.output;
    std::string checked = store_line(run_qvcheck(dir, {file}).output, std::string(file) + ": error: the stores");
    ASSERT_NE(checked, "");
    EXPECT_EQ(warning, checked.replace(checked.find(": error: "), 9, ": warning: "));
  }
  for (const char* name : {"w.Pat", "w.Par", "w_test.dat", "w_test.Par", "w.qvdata"})
    EXPECT_TRUE(dir.exists(name)) << name;
}

// --- Every written file, byte for byte ----------------------------------------

struct Written {
  const char* name;
  Files tables;  // what the directory holds before
  std::vector<std::string> arguments;
  std::string output;  // the standard output
  Files written;       // every file the import adds
};

class WrittenTest : public testing::TestWithParam<Written> {};

TEST_P(WrittenTest, HoldsWhatWasWorkedOutByHand) {
  const Written& w = GetParam();
  ScratchDir dir;
  write_files(dir, w.tables);
  std::vector<std::string> arguments{"import"};
  arguments.insert(arguments.end(), w.arguments.begin(), w.arguments.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, w.output);
  std::map<std::string, std::string> expected;
  for (const Files* files : {&w.tables, &w.written})
    for (const auto& [name, content] : *files) expected[name] = content.value_or("");
  std::map<std::string, std::string> found = snapshot(dir);
  for (const auto& [name, content] : expected) EXPECT_EQ(found[name], content) << name;
  EXPECT_EQ(found.size(), expected.size()) << "another file was written";
}

void PrintTo(const Written& w, std::ostream* out) { *out << w.name; }

// A parameter record as the import writes it: the value, then the remark
// from column 22.
std::string parameter_record(std::string value, const char* remark) {
  value.resize(std::max<std::size_t>(value.size() + 1, 21), ' ');
  return value + "'" + remark + "'\n";
}

std::string training_parameters_of(const std::string& base, const std::string& hidden, const std::string& outputs,
                                   const std::string& inputs, const std::string& patterns,
                                   const std::string& tolerance) {
  return parameter_record("'" + base + ".Pat'", "pattern file") +
         parameter_record("'" + base + ".Res'", "report file") + parameter_record("0.1", "learning rate Eta") +
         parameter_record("0.5", "momentum Alpha") + parameter_record(inputs, "input neurons") +
         parameter_record(hidden, "hidden neurons") + parameter_record(outputs, "output neurons") +
         parameter_record(patterns, "patterns") + parameter_record(tolerance, "Error Tolerance");
}

std::string prediction_parameters_of(const std::string& base, const std::string& inputs, const std::string& hidden,
                                     const std::string& outputs, const std::string& datasets) {
  return parameter_record("'FinalWeights.dat'", "weight file") +
         parameter_record("'" + base + "_test.dat'", "dataset file") +
         parameter_record("'" + base + "_test.out'", "results file") + parameter_record(inputs, "input neurons") +
         parameter_record(hidden, "hidden neurons") + parameter_record(outputs, "output neurons") +
         parameter_record(datasets, "datasets");
}

// A record that an earlier import of x in [0, 8] and the classes a and b
// wrote, in the first version of its layout, which is still read.
const char* const earlier_record =
    "qvdata 1\n"
    "table\tt.csv\n"
    "column\t1\tinput\tx\t0\t8\n"
    "column\t2\tclass\tk\n"
    "class\ta\n"
    "class\tb\n"
    "targets\t0.1\t0.9\n"
    "scaled\tyes\n"
    "network\t1\t8\t2\n"
    "training\t6\n"
    "test\tt.csv\t2\n"
    "row\t1\t5\ta\n"
    "row\t2\t6\tb\n";

// An import of text columns and missing values: island's categories
// Biscoe and Dream and a category of missing values; bill of [30, 50],
// its missing values 40; sex's female and male, without missing values in
// the training rows; '-' a missing value besides the usual ones.
const char* const categories_record =
    "qvdata 2\ntable\to.csv\nmissing-values\tfill\tNA\tNaN\t?\t-\n"
    "column\t1\ttext\tisland\ncategory\tBiscoe\ncategory\tDream\nmissing-category\n"
    "column\t2\tinput\tbill\t30\t50\t40\ncolumn\t3\ttext\tsex\ncategory\tfemale\ncategory\tmale\n"
    "column\t4\tclass\tspecies\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t6\t9\t2\n"
    "training\t10\ntest\t\t0\n";

// An import that left out the rows with a missing input: x of [0, 8], c of
// u and v, the classes a and b.
const char* const dropping_record =
    "qvdata 2\ntable\to.csv\nmissing-values\tdrop\tNA\tNaN\t?\ncolumn\t1\tinput\tx\t0\t8\t4\n"
    "column\t2\ttext\tc\ncategory\tu\ncategory\tv\ncolumn\t3\tclass\tk\nclass\ta\nclass\tb\n"
    "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t3\t8\t2\ntraining\t6\ntest\t\t0\n";

INSTANTIATE_TEST_SUITE_P(
    Table, WrittenTest,
    testing::Values(
        // A header, a class column by name, every default. The classes in byte
        // order: blue, red. size in [0, 4], weight in [10, 14], scaled.
        // Nearest rows in the scaled inputs: 1 and 3, 2 and 5, 4 and 2: rows 2
        // and 5 have other classes, each (0.9 - 0.1)^2 * 2 apart, a quarter of
        // that twice is 0.64; with 0.07^2 * 5 rows * 2 outputs / 2 = 0.0245 the
        // tolerance is 0.6645.
        Written{"class_by_name_and_every_default",
                {{"t.csv", "size,weight,kind\n0,10,red\n4,12,blue\n1,11,red\n3,14,blue\n3,11,red\n"}},
                {"t.csv", "--class", "kind"},
                "qvdata: 2 classes, one output neuron each: blue, red\n"
                "qvdata: scaled input 1 (size): (value - 0) / 4\n"
                "qvdata: scaled input 2 (weight): (value - 10) / 4\n"
                "qvdata: Error Tolerance 0.6645: a root-mean-square output error of 0.07, plus 0.64 for the rows "
                "whose nearest row has other targets\n"
                "qvdata: wrote t.Pat (5 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 2 inputs, then 2 targets, one for each class\n"
                  "0 0    0.1 0.9\n"
                  "1 0.5    0.9 0.1\n"
                  "0.25 0.25    0.1 0.9\n"
                  "0.75 1    0.9 0.1\n"
                  "0.75 0.25    0.1 0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "2", "5", "0.6645")},
                 {"t.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tsize\t0\t4\t2."
                  "2\ncolumn\t2\tinput\tweight\t10\t14\t11.6\n"
                  "column\t3\tclass\tkind\nclass\tblue\nclass\tred\ntargets\t0.1\t0.9\nscaled\tyes\n"
                  "network\t2\t8\t2\ntraining\t5\ntest\t\t0\n"}}},
        // --rms sets the error on top of the overlap, which stays: the table
        // of the case above, 0.1^2 * 5 rows * 2 outputs / 2 = 0.05 and 0.64.
        Written{"rms_on_top_of_the_overlap",
                {{"t.csv", "size,weight,kind\n0,10,red\n4,12,blue\n1,11,red\n3,14,blue\n3,11,red\n"}},
                {"t.csv", "--class", "kind", "--rms", "0.1"},
                "qvdata: 2 classes, one output neuron each: blue, red\n"
                "qvdata: scaled input 1 (size): (value - 0) / 4\n"
                "qvdata: scaled input 2 (weight): (value - 10) / 4\n"
                "qvdata: Error Tolerance 0.69: a root-mean-square output error of 0.1, plus 0.64 for the rows "
                "whose nearest row has other targets\n"
                "qvdata: wrote t.Pat (5 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 2 inputs, then 2 targets, one for each class\n"
                  "0 0    0.1 0.9\n"
                  "1 0.5    0.9 0.1\n"
                  "0.25 0.25    0.1 0.9\n"
                  "0.75 1    0.9 0.1\n"
                  "0.75 0.25    0.1 0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "2", "5", "0.69")},
                 {"t.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tsize\t0\t4\t2."
                  "2\ncolumn\t2\tinput\tweight\t10\t14\t11.6\n"
                  "column\t3\tclass\tkind\nclass\tblue\nclass\tred\ntargets\t0.1\t0.9\nscaled\tyes\n"
                  "network\t2\t8\t2\ntraining\t5\ntest\t\t0\n"}}},
        // A CSV file's name of more than 11 characters gives its first 11 to
        // the files, and a note says so.
        Written{"long_name_shortened",
                {{"measurements.csv", "x,k\n0,a\n2,b\n1,a\n3,b\n"}},
                {"measurements.csv", "--class", "k", "--tolerance", "0.04"},
                "measurements.csv: note: the name 'measurements' is longer than the 11 characters NAME may have, so "
                "that NAME_test.Par fits the programs' file names: the files are named 'measurement'; give --output "
                "NAME for another\n"
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: scaled input 1 (x): (value - 0) / 3\n"
                "qvdata: Error Tolerance 0.04, as given\n"
                "qvdata: wrote measurement.Pat (4 patterns), measurement.Par and measurement.qvdata\n",
                {{"measurement.Pat",
                  "Patterns from measurements.csv: 1 input, then 2 targets, one for each class\n"
                  "0    0.9 0.1\n"
                  "0.6666667    0.1 0.9\n"
                  "0.33333334    0.9 0.1\n"
                  "1    0.1 0.9\n"},
                 {"measurement.Par", training_parameters_of("measurement", "8", "2", "1", "4", "0.04")},
                 {"measurement.qvdata",
                  "qvdata "
                  "2\ntable\tmeasurements.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tx\t0\t3\t1."
                  "5\ncolumn\t2\tclass\tk\n"
                  "class\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\ntraining\t4\n"
                  "test\t\t0\n"}}},
        // Text columns and missing values. island holds no number: a text
        // column, one input for each category in the order of classes; so is
        // sex, whose NA is a category of its own, its input the last. bill's
        // NA is the training rows' mean, (40 + 38 + 50 + 42 + 48) / 5 = 43.6,
        // scaled by its range [38, 50] as any value: 5.6 / 12.
        Written{"text_and_missing_values",
                {{"t.csv",
                  "species,island,bill,sex\na,Dream,40,male\nb,Biscoe,NA,female\na,Dream,38,NA\n"
                  "b,Torgersen,50,female\na,Biscoe,42,male\nb,Dream,48,male\n"}},
                {"t.csv", "--class", "species", "--tolerance", "0.1"},
                "t.csv:3: note: 2 missing input values filled in (a number's by the training rows' mean, a text's as "
                "a category of its own), the first in field 3 (bill)\n"
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: text input 2 (island): 3 input neurons, one for each category: 'Biscoe', 'Dream', "
                "'Torgersen'\n"
                "qvdata: text input 4 (sex): 3 input neurons, one for each category: 'female', 'male', a missing "
                "value\n"
                "qvdata: scaled input 3 (bill): (value - 38) / 12\n"
                "qvdata: Error Tolerance 0.1, as given\n"
                "qvdata: wrote t.Pat (6 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 7 inputs, then 2 targets, one for each class\n"
                  "0 1 0 0.16666667 0 1 0    0.9 0.1\n"
                  "1 0 0 0.46666667 1 0 0    0.1 0.9\n"
                  "0 1 0 0 0 0 1    0.9 0.1\n"
                  "0 0 1 1 1 0 0    0.1 0.9\n"
                  "1 0 0 0.33333334 0 1 0    0.9 0.1\n"
                  "0 1 0 0.8333333 0 1 0    0.1 0.9\n"},
                 // 7 inputs and 2 outputs: 9 hidden neurons.
                 {"t.Par", training_parameters_of("t", "9", "2", "7", "6", "0.1")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tclass\tspecies\n"
                  "column\t2\ttext\tisland\ncategory\tBiscoe\ncategory\tDream\ncategory\tTorgersen\n"
                  "column\t3\tinput\tbill\t38\t50\t43.6\ncolumn\t4\ttext\tsex\ncategory\tfemale\ncategory\tmale\n"
                  "missing-category\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t7\t9\t2\n"
                  "training\t6\ntest\t\t0\n"}}},
        // --missing drop leaves out the row whose x is "-", a missing value by
        // --missing-values; a missing target always leaves its row out. The
        // three rows left: x 1, 2, 4 (mean 7 / 3), c u, v, u, y 2, 3, 5.
        Written{"missing_values_left_out",
                {{"t.csv", "x,c,y\n1,u,2\n-,u,4\n3,v,NA\n2,v,3\n4,u,5\n"}},
                {"t.csv", "--inputs", "2", "--outputs", "1", "--missing", "drop", "--missing-values", "-",
                 "--tolerance", "0.5"},
                "t.csv:4: note: 1 row left out, whose target is missing, the first in field 3 (y)\n"
                "t.csv:3: note: 1 row left out, whose input is missing (--missing drop), the first in field 1 (x)\n"
                "qvdata: text input 2 (c): 2 input neurons, one for each category: 'u', 'v'\n"
                "qvdata: scaled input 1 (x): (value - 1) / 3\n"
                "qvdata: scaled target 3 (y): 0.1 + 0.8 * (value - 2) / 3; back: value = 2 + (output - 0.1) * 3.75\n"
                "qvdata: Error Tolerance 0.5, as given\n"
                "qvdata: wrote t.Pat (3 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 3 inputs, then 1 target\n"
                  "0 1 0    0.1\n"
                  "0.33333334 0 1    0.36666667\n"
                  "1 1 0    0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "1", "3", "3", "0.5")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tdrop\tNA\tNaN\t?\t-\n"
                  "column\t1\tinput\tx\t1\t4\t2.3333333333333335\ncolumn\t2\ttext\tc\ncategory\tu\ncategory\tv\n"
                  "column\t3\ttarget\ty\t2\t5\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t3\t8\t1\ntraining\t3\n"
                  "test\t\t0\n"}}},
        // The test rows' categories that the training rows never had, z and
        // a missing value where they had none, give all zeros. The missing
        // value is counted once, with the categories: it is not filled in.
        Written{"categories_the_training_rows_never_had",
                {{"train.csv", "k,s\na,x\nb,y\na,x\nb,y\n"}, {"test.csv", "k,s\na,z\nb,NA\n"}},
                {"train.csv", "--class", "k", "--test", "test.csv", "--tolerance", "0.1", "--output", "t"},
                "test.csv:2: note: 2 test values are categories the training rows never had, written as zeros: the "
                "first 'z' in field 2 (s)\n"
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: text input 2 (s): 2 input neurons, one for each category: 'x', 'y'\n"
                "qvdata: Error Tolerance 0.1, as given\n"
                "qvdata: wrote t.Pat (4 patterns), t.Par, t_test.dat (2 datasets), t_test.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from train.csv: 2 inputs, then 2 targets, one for each class\n"
                  "1 0    0.9 0.1\n0 1    0.1 0.9\n1 0    0.9 0.1\n0 1    0.1 0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "2", "4", "0.1")},
                 {"t_test.dat", "0 0    '1'\n0 0    '2'\n"},
                 {"t_test.Par", prediction_parameters_of("t", "2", "8", "2", "2")},
                 {"t.qvdata",
                  "qvdata 2\ntable\ttrain.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tclass\tk\n"
                  "column\t2\ttext\ts\ncategory\tx\ncategory\ty\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\n"
                  "scaled\tyes\nnetwork\t2\t8\t2\ntraining\t4\ntest\ttest.csv\t2\nrow\t1\t2\ta\nrow\t2\t3\tb\n"}}},
        // --missing drop leaves out a row whose text input is missing as it
        // does one whose number is: rows 2 and 6. x of the rows left: 1, 3,
        // 4, 5, 7, 8, mean 28 / 6; c no missing value, so no category of its
        // own.
        Written{"missing_text_values_left_out",
                {{"t.csv", "x,c,k\n1,u,a\n2,NA,b\n3,v,a\n4,u,b\n5,v,a\n6,,b\n7,u,b\n8,v,a\n"}},
                {"t.csv", "--class", "k", "--missing", "drop", "--no-scale", "--tolerance", "0.1"},
                "t.csv:3: note: 2 rows left out, whose input is missing (--missing drop), the first in field 2 (c)\n"
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: text input 2 (c): 2 input neurons, one for each category: 'u', 'v'\n"
                "qvdata: Error Tolerance 0.1, as given\n"
                "qvdata: wrote t.Pat (6 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 3 inputs, then 2 targets, one for each class\n"
                  "1 1 0    0.9 0.1\n3 0 1    0.9 0.1\n4 1 0    0.1 0.9\n5 0 1    0.9 0.1\n7 1 0    0.1 0.9\n"
                  "8 0 1    0.9 0.1\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "3", "6", "0.1")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tdrop\tNA\tNaN\t?\n"
                  "column\t1\tinput\tx\t1\t8\t4.666666666666667\ncolumn\t2\ttext\tc\ncategory\tu\ncategory\tv\n"
                  "column\t3\tclass\tk\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tno\nnetwork\t3\t8\t2\n"
                  "training\t6\ntest\t\t0\n"}}},
        // A column of words among the inputs is a text column, one input for
        // each of its categories, blue and red.
        Written{"words_in_an_input_column",
                {{"t.csv", "n,colour,k\n1,red,a\n2,blue,b\n3,red,a\n4,red,b\n"}},
                {"t.csv", "--class", "3", "--tolerance", "0.1"},
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: text input 2 (colour): 2 input neurons, one for each category: 'blue', 'red'\n"
                "qvdata: scaled input 1 (n): (value - 1) / 3\n"
                "qvdata: Error Tolerance 0.1, as given\n"
                "qvdata: wrote t.Pat (4 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 3 inputs, then 2 targets, one for each class\n"
                  "0 0 1    0.9 0.1\n0.33333334 1 0    0.1 0.9\n0.6666667 0 1    0.9 0.1\n1 0 1    0.1 0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "3", "4", "0.1")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tn\t1\t4\t2.5\n"
                  "column\t2\ttext\tcolour\ncategory\tblue\ncategory\tred\ncolumn\t3\tclass\tk\nclass\ta\nclass\tb\n"
                  "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t3\t8\t2\ntraining\t4\ntest\t\t0\n"}}},
        // No header: the class column's words do not make the first line one.
        Written{"class_by_number_without_a_header",
                {{"t.csv", "1,5,yes\n3,5,no\n1,7,no\n3,7,yes\n"}},
                {"t.csv", "--class", "3", "--tolerance", "0.04"},
                "qvdata: 2 classes, one output neuron each: no, yes\n"
                "qvdata: scaled input 1: (value - 1) / 2\n"
                "qvdata: scaled input 2: (value - 5) / 2\n"
                "qvdata: Error Tolerance 0.04, as given\n"
                "qvdata: wrote t.Pat (4 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 2 inputs, then 2 targets, one for each class\n"
                  "0 0    0.1 0.9\n"
                  "1 0    0.9 0.1\n"
                  "0 1    0.9 0.1\n"
                  "1 1    0.1 0.9\n"},
                 // 0.1^2 * 4 rows * 2 outputs / 2
                 {"t.Par", training_parameters_of("t", "8", "2", "2", "4", "0.04")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tcolumn "
                  "1\t1\t3\t2\ncolumn\t2\tinput\tcolumn 2\t5\t7\t6\n"
                  "column\t3\tclass\tcolumn 3\nclass\tno\nclass\tyes\ntargets\t0.1\t0.9\nscaled\tyes\n"
                  "network\t2\t8\t2\ntraining\t4\ntest\t\t0\n"}}},
        // Labels that are numbers come first, in numeric order, then the
        // words in byte order; unscaled inputs keep their text.
        Written{"numbers_before_words_unscaled",
                {{"t.csv", "x,c\n1,10\n2,9\n3,2\n4,b\n5,a\n6,10\n7,9\n8,2\n9,b\n10,a\n"}},
                {"t.csv", "--class", "c", "--no-scale", "--tolerance", "0.25"},
                "qvdata: 5 classes, one output neuron each: 2, 9, 10, a, b\n"
                "qvdata: Error Tolerance 0.25, as given\n"
                "qvdata: wrote t.Pat (10 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 1 input, then 5 targets, one for each class\n"
                  "1    0.1 0.1 0.9 0.1 0.1\n"
                  "2    0.1 0.9 0.1 0.1 0.1\n"
                  "3    0.9 0.1 0.1 0.1 0.1\n"
                  "4    0.1 0.1 0.1 0.1 0.9\n"
                  "5    0.1 0.1 0.1 0.9 0.1\n"
                  "6    0.1 0.1 0.9 0.1 0.1\n"
                  "7    0.1 0.9 0.1 0.1 0.1\n"
                  "8    0.9 0.1 0.1 0.1 0.1\n"
                  "9    0.1 0.1 0.1 0.1 0.9\n"
                  "10    0.1 0.1 0.1 0.9 0.1\n"},
                 // 0.1^2 * 10 * 5 / 2
                 {"t.Par", training_parameters_of("t", "8", "5", "1", "10", "0.25")},
                 {"t.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tx\t1\t10\t5."
                  "5\ncolumn\t2\tclass\tc\nclass\t2\nclass\t9\n"
                  "class\t10\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tno\nnetwork\t1\t8\t5\ntraining\t10\n"
                  "test\t\t0\n"}}},
        // A column of words dropped: inputs are the rest. x in [0, 3].
        Written{"ignored_column_of_words",
                {{"t.csv", "A1,0,p\nA2,2,q\nA3,1,p\nA4,3,q\n"}},
                {"t.csv", "--class", "3", "--ignore", "1", "--tolerance", "0.04"},
                "qvdata: 2 classes, one output neuron each: p, q\n"
                "qvdata: scaled input 2: (value - 0) / 3\n"
                "qvdata: Error Tolerance 0.04, as given\n"
                "qvdata: wrote t.Pat (4 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 1 input, then 2 targets, one for each class\n"
                  "0    0.9 0.1\n"
                  "0.6666667    0.1 0.9\n"
                  "0.33333334    0.9 0.1\n"
                  "1    0.1 0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "1", "4", "0.04")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tignored\tcolumn "
                  "1\ncolumn\t2\tinput\tcolumn 2\t0\t3\t1.5\n"
                  "column\t3\tclass\tcolumn 3\nclass\tp\nclass\tq\ntargets\t0.1\t0.9\nscaled\tyes\n"
                  "network\t1\t8\t2\ntraining\t4\ntest\t\t0\n"}}},
        // Fields in double quotes hold the separator and doubled quotes.
        Written{"quoted_fields",
                {{"t.csv", "\"size, cm\",\"kind \"\"k\"\"\"\n1,\"red, dark\"\n4,blue\n3,\"red, dark\"\n2,blue\n"}},
                {"t.csv", "--class", "2", "--tolerance", "0.04"},
                "qvdata: 2 classes, one output neuron each: 'blue', 'red, dark'\n"
                "qvdata: scaled input 1 (size, cm): (value - 1) / 3\n"
                "qvdata: Error Tolerance 0.04, as given\n"
                "qvdata: wrote t.Pat (4 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 1 input, then 2 targets, one for each class\n"
                  "0    0.1 0.9\n"
                  "1    0.9 0.1\n"
                  "0.6666667    0.1 0.9\n"
                  "0.33333334    0.9 0.1\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "1", "4", "0.04")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tsize, "
                  "cm\t1\t4\t2.5\ncolumn\t2\tclass\tkind \"k\"\n"
                  "class\tblue\nclass\tred, dark\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\n"
                  "training\t4\ntest\t\t0\n"}}},
        // Classes in long runs and no seed: the order stays, and a note says
        // so (10 rows of a, a run of half the rows).
        Written{"long_runs_of_one_class",
                {{"t.csv",
                  "x,k\n0,a\n1,a\n2,a\n3,a\n4,a\n5,a\n6,a\n7,a\n8,a\n9,a\n"
                  "0,b\n1,b\n2,b\n3,b\n4,b\n5,b\n6,b\n7,b\n8,b\n9,b\n"}},
                {"t.csv", "--class", "k", "--no-scale", "--tolerance", "0.2"},
                "t.csv:2: note: the training rows keep the table's order, in which the classes come in long runs (10 "
                "rows of 'a' from here on): on-line training learns such an order poorly; give --seed N to shuffle "
                "them\n"
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: Error Tolerance 0.2, as given\n"
                "qvdata: wrote t.Pat (20 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 1 input, then 2 targets, one for each class\n"
                  "0    0.9 0.1\n1    0.9 0.1\n2    0.9 0.1\n3    0.9 0.1\n4    0.9 0.1\n"
                  "5    0.9 0.1\n6    0.9 0.1\n7    0.9 0.1\n8    0.9 0.1\n9    0.9 0.1\n"
                  "0    0.1 0.9\n1    0.1 0.9\n2    0.1 0.9\n3    0.1 0.9\n4    0.1 0.9\n"
                  "5    0.1 0.9\n6    0.1 0.9\n7    0.1 0.9\n8    0.1 0.9\n9    0.1 0.9\n"},
                 // 0.1^2 * 20 * 2 / 2
                 {"t.Par", training_parameters_of("t", "8", "2", "1", "20", "0.2")},
                 {"t.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tx\t0\t9\t4."
                  "5\ncolumn\t2\tclass\tk\nclass\ta\n"
                  "class\tb\ntargets\t0.1\t0.9\nscaled\tno\nnetwork\t1\t8\t2\ntraining\t20\ntest\t\t0\n"}}},
        // A header of numbers, by --header; inputs and targets as written.
        Written{"header_of_numbers_given",
                {{"t.csv", "1,2,3\n0,0,0.5\n4,2,0.25\n"}},
                {"t.csv", "--inputs", "2", "--outputs", "1", "--header", "--no-scale", "--tolerance", "0.01"},
                "qvdata: Error Tolerance 0.01, as given\n"
                "qvdata: wrote t.Pat (2 patterns), t.Par and t.qvdata\n",
                {{"t.Pat", "Patterns from t.csv: 2 inputs, then 1 target\n0 0    0.5\n4 2    0.25\n"},
                 // 0.1^2 * 2 * 1 / 2
                 {"t.Par", training_parameters_of("t", "8", "1", "2", "2", "0.01")},
                 {"t.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?"
                  "\ncolumn\t1\tinput\t1\t0\t4\t2\ncolumn\t2\tinput\t2\t0\t2\t1\n"
                  "column\t3\ttarget\t3\t0.25\t0.5\ntargets\t0.1\t0.9\nscaled\tno\nnetwork\t2\t8\t1\n"
                  "training\t2\ntest\t\t0\n"}}},
        // scikit-learn's first line: 4 rows, 1 input, the names of classes 0
        // and 1. x in [0.5, 2].
        Written{"first_line_of_counts_and_class_names",
                {{"t.csv", "4,1,low,high\n0.5,0\n1.5,1\n1,0\n2,1\n"}},
                {"t.csv", "--class", "2", "--tolerance", "0.04"},
                "qvdata: 2 classes, one output neuron each: low, high\n"
                "qvdata: scaled input 1: (value - 0.5) / 1.5\n"
                "qvdata: Error Tolerance 0.04, as given\n"
                "qvdata: wrote t.Pat (4 patterns), t.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 1 input, then 2 targets, one for each class\n"
                  "0    0.9 0.1\n"
                  "0.6666667    0.1 0.9\n"
                  "0.33333334    0.9 0.1\n"
                  "1    0.1 0.9\n"},
                 {"t.Par", training_parameters_of("t", "8", "2", "1", "4", "0.04")},
                 {"t.qvdata",
                  "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tcolumn "
                  "1\t0.5\t2\t1.25\ncolumn\t2\tclass\tcolumn 2\n"
                  "class\tlow\nclass\thigh\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\ntraining\t4\n"
                  "test\t\t0\n"}}},
        // SplitMix64 from seed 1 shuffles rows 0 to 7 into 4 3 2 7 5 6 0 1
        // (draws below 8, 7, ..., 2: 1 0 0 0 1 2 1). round(0.25 * 4) = 1 row
        // of each class is held out, the first in that order: rows 4 (b) and
        // 3 (a), on lines 6 and 5. The training rows 2 7 5 6 0 1 keep the
        // order; their x lie in [0, 8].
        Written{"split_with_a_seed",
                {{"t.csv", "x,k\n0,a\n2,a\n1,a\n3,a\n4,b\n6,b\n5,b\n8,b\n"}},
                {"t.csv", "--class", "k", "--split", "0.25", "--seed", "1", "--tolerance", "0.06", "--output", "t"},
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: held out 2 of 8 rows as the test rows, with seed 1\n"
                "qvdata: scaled input 1 (x): (value - 0) / 8\n"
                "qvdata: Error Tolerance 0.06, as given\n"
                "qvdata: wrote t.Pat (6 patterns), t.Par, t_test.dat (2 datasets), t_test.Par and t.qvdata\n",
                {{"t.Pat",
                  "Patterns from t.csv: 1 input, then 2 targets, one for each class\n"
                  "0.125    0.9 0.1\n"
                  "1    0.1 0.9\n"
                  "0.75    0.1 0.9\n"
                  "0.625    0.1 0.9\n"
                  "0    0.9 0.1\n"
                  "0.25    0.9 0.1\n"},
                 // 0.1^2 * 6 * 2 / 2
                 {"t.Par", training_parameters_of("t", "8", "2", "1", "6", "0.06")},
                 {"t_test.dat", "0.375    '1'\n0.5    '2'\n"},
                 {"t_test.Par", prediction_parameters_of("t", "1", "8", "2", "2")},
                 {"t.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tx\t0\t8\t3.6666666666666665\n"
                  "column\t2\tclass\tk\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\n"
                  "training\t6\ntest\tt.csv\t2\nrow\t1\t5\ta\nrow\t2\t6\tb\n"}}},
        // A test table; the training rows shuffled by seed 7 into 1 2 0 3
        // (draws 3 0 0). x in [0, 4]; the test row's 5 lies outside.
        Written{
            "test_table_and_a_seed",
            {{"train.csv", "x,k\n0,a\n4,b\n1,a\n3,b\n"}, {"test.csv", "x,k\n2,b\n5,a\n"}},
            {"train.csv", "--class", "k", "--test", "test.csv", "--seed", "7", "--tolerance", "0.04", "--output", "t"},
            "test.csv:3: note: 1 test value lies outside the range of the training rows, the first in field 1 "
            "(x)\n"
            "qvdata: 2 classes, one output neuron each: a, b\n"
            "qvdata: scaled input 1 (x): (value - 0) / 4\n"
            "qvdata: Error Tolerance 0.04, as given\n"
            "qvdata: wrote t.Pat (4 patterns), t.Par, t_test.dat (2 datasets), t_test.Par and t.qvdata\n",
            {{"t.Pat",
              "Patterns from train.csv: 1 input, then 2 targets, one for each class\n"
              "1    0.1 0.9\n"
              "0.25    0.9 0.1\n"
              "0    0.9 0.1\n"
              "0.75    0.1 0.9\n"},
             {"t.Par", training_parameters_of("t", "8", "2", "1", "4", "0.04")},
             {"t_test.dat", "0.5    '1'\n1.25    '2'\n"},
             {"t_test.Par", prediction_parameters_of("t", "1", "8", "2", "2")},
             {"t.qvdata",
              "qvdata "
              "2\ntable\ttrain.csv\nmissing-values\tfill\tNA\tNaN\t?"
              "\ncolumn\t1\tinput\tx\t0\t4\t2\ncolumn\t2\tclass\tk\nclass\ta\n"
              "class\tb\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\ntraining\t4\n"
              "test\ttest.csv\t2\nrow\t1\t2\tb\nrow\t2\t3\ta\n"}}},
        // A numeric target, scaled. Seed 3 shuffles rows 0 to 5 into 5 0 2 4 1
        // 3 (draws 3 1 1 2 0); round(0.5 * 6) = 3 are held out: rows 5, 0, 2,
        // written in the table's order. Training rows 4 1 3: x in [1, 4], y in
        // [12, 18]; y = 14 is 0.1 + 0.8 / 3.
        Written{
            "numeric_target_scaled_and_split",
            {{"t.csv", "0,10\n1,12\n2,14\n3,18\n4,14\n5,20\n"}},
            {"t.csv", "--inputs", "1", "--outputs", "1", "--scale", "--split", "0.5", "--seed", "3", "--tolerance",
             "0.015"},
            "t.csv:1: note: 2 test values lie outside the range of the training rows, the first in field 1\n"
            "qvdata: held out 3 of 6 rows as the test rows, with seed 3\n"
            "qvdata: scaled input 1: (value - 1) / 3\n"
            "qvdata: scaled target 2: 0.1 + 0.8 * (value - 12) / 6; back: value = 12 + (output - 0.1) * 7.5\n"
            "qvdata: Error Tolerance 0.015, as given\n"
            "qvdata: wrote t.Pat (3 patterns), t.Par, t_test.dat (3 datasets), t_test.Par and t.qvdata\n",
            {{"t.Pat", "Patterns from t.csv: 1 input, then 1 target\n1    0.36666667\n0    0.1\n0.6666667    0.9\n"},
             // 0.1^2 * 3 * 1 / 2
             {"t.Par", training_parameters_of("t", "8", "1", "1", "3", "0.015")},
             {"t_test.dat", "-0.33333334    '1'\n0.33333334    '2'\n1.3333334    '3'\n"},
             {"t_test.Par", prediction_parameters_of("t", "1", "8", "1", "3")},
             {"t.qvdata",
              "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\tinput\tcolumn "
              "1\t1\t4\t2.6666666666666665\ncolumn\t2\ttarget\tcolumn 2\t12\t18\n"
              "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t1\ntraining\t3\ntest\tt.csv\t3\n"
              "row\t1\t1\t10\nrow\t2\t3\t14\nrow\t3\t6\t20\n"}}},
        // New rows with their classes, by the factors of the earlier import:
        // every row is a test row.
        Written{"scale_from_another_import",
                {{"t.qvdata", earlier_record}, {"new.csv", "x,k\n4,a\n16,b\n"}},
                {"new.csv", "--scale-from", "t.qvdata", "--output", "n"},
                "new.csv:3: note: 1 test value lies outside the range of the training rows, the first in field 1 "
                "(x)\n"
                "qvdata: 2 classes, one output neuron each: a, b\n"
                "qvdata: scaled by the factors of t.qvdata\n"
                "qvdata: wrote n_test.dat (2 datasets), n_test.Par and n.qvdata\n",
                {{"n_test.dat", "0.5    '1'\n2    '2'\n"},
                 {"n_test.Par", prediction_parameters_of("n", "1", "8", "2", "2")},
                 {"n.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?"
                  "\ncolumn\t1\tinput\tx\t0\t8\ncolumn\t2\tclass\tk\nclass\ta\nclass\tb\n"
                  "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\ntraining\t0\ntest\tnew.csv\t2\n"
                  "row\t1\t2\ta\nrow\t2\t3\tb\n"}}},
        // New rows by an import of text columns and missing values: its
        // categories, its fill values and its missing-value fields ('-'
        // among them). Row 1: Dream, (45 - 30) / 20, male. Row 2: bill
        // missing, its mean 40 gives 0.5. Row 3: island missing, a category
        // of its own; sex missing, where the training rows had none: zeros.
        // Row 4: Torgersen, never had, zeros; bill 60 outside [30, 50]. Two
        // values filled in, two taken as zeros: each counted once.
        Written{
            "scale_from_with_categories_and_fill_values",
            {{"o.qvdata", categories_record},
             {"new.csv",
              "island,bill,sex,species\nDream,45,male,a\nBiscoe,NA,female,b\nNA,30,-,b\nTorgersen,60,female,a\n"}},
            {"new.csv", "--scale-from", "o.qvdata", "--output", "n"},
            "new.csv:3: note: 2 missing input values filled in (a number's by the training rows' mean, a text's "
            "as a category of its own), the first in field 2 (bill)\n"
            "new.csv:5: note: 1 test value lies outside the range of the training rows, the first in field 2 "
            "(bill)\n"
            "new.csv:4: note: 2 test values are categories the training rows never had, written as zeros: the "
            "first a missing value in field 3 (sex)\n"
            "qvdata: 2 classes, one output neuron each: a, b\n"
            "qvdata: text input 1 (island): 3 input neurons, one for each category: 'Biscoe', 'Dream', a "
            "missing value\n"
            "qvdata: text input 3 (sex): 2 input neurons, one for each category: 'female', 'male'\n"
            "qvdata: scaled by the factors of o.qvdata\n"
            "qvdata: wrote n_test.dat (4 datasets), n_test.Par and n.qvdata\n",
            {{"n_test.dat", "0 1 0 0.75 0 1    '1'\n1 0 0 0.5 1 0    '2'\n0 0 1 0 0 0    '3'\n0 0 0 1.5 1 0    '4'\n"},
             {"n_test.Par", prediction_parameters_of("n", "6", "9", "2", "4")},
             {"n.qvdata", std::string(categories_record)
                              .replace(std::string(categories_record).find("training"), std::string::npos,
                                       "training\t0\ntest\tnew.csv\t4\nrow\t1\t2\ta\nrow\t2\t3\tb\n"
                                       "row\t3\t4\tb\nrow\t4\t5\ta\n")}}},
        // New rows by an import that left out the rows with a missing input:
        // so are they, a number's (row 2) and a text's (row 3).
        Written{"scale_from_a_record_that_drops",
                {{"o.qvdata", dropping_record}, {"new.csv", "x,c\n4,u\nNA,v\n2,\n6,v\n"}},
                {"new.csv", "--scale-from", "o.qvdata", "--output", "m"},
                "new.csv:3: note: 2 rows left out, whose input is missing (--missing drop), the first in field 1 "
                "(x)\n"
                "qvdata: text input 2 (c): 2 input neurons, one for each category: 'u', 'v'\n"
                "qvdata: scaled by the factors of o.qvdata\n"
                "qvdata: wrote m_test.dat (2 datasets), m_test.Par and m.qvdata\n",
                {{"m_test.dat", "0.5 1 0    '1'\n0.75 0 1    '2'\n"},
                 {"m_test.Par", prediction_parameters_of("m", "3", "8", "2", "2")},
                 {"m.qvdata",
                  "qvdata 2\ntable\to.csv\nmissing-values\tdrop\tNA\tNaN\t?\ncolumn\t1\tinput\tx\t0\t8\t4\n"
                  "column\t2\ttext\tc\ncategory\tu\ncategory\tv\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\n"
                  "scaled\tyes\nnetwork\t3\t8\t2\ntraining\t0\ntest\tnew.csv\t2\nrow\t1\t2\nrow\t2\t5\n"}}},
        // New rows to predict: their inputs alone, no header.
        Written{"scale_from_for_inputs_alone",
                {{"t.qvdata", earlier_record}, {"new.csv", "4\n16\n"}},
                {"new.csv", "--scale-from", "t.qvdata", "--output", "m"},
                "new.csv:2: note: 1 test value lies outside the range of the training rows, the first in field 1 "
                "(x)\n"
                "qvdata: scaled by the factors of t.qvdata\n"
                "qvdata: wrote m_test.dat (2 datasets), m_test.Par and m.qvdata\n",
                {{"m_test.dat", "0.5    '1'\n2    '2'\n"},
                 {"m_test.Par", prediction_parameters_of("m", "1", "8", "2", "2")},
                 {"m.qvdata",
                  "qvdata "
                  "2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?"
                  "\ncolumn\t1\tinput\tx\t0\t8\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\n"
                  "scaled\tyes\nnetwork\t1\t8\t2\ntraining\t0\ntest\tnew.csv\t2\nrow\t1\t1\nrow\t2\t2\n"}}}),
    [](const testing::TestParamInfo<Written>& w) { return std::string(w.param.name); });

// --- The header rule ----------------------------------------------------------

// Whether the first line is a header: one of its fields, in a column whose
// other lines hold numbers, is neither a number (quoted or not) nor a
// missing value; --header and --no-header say otherwise. The table's x are
// 1 to 4 below its first line, of the classes a and b; written as they
// stand.
struct HeaderCase {
  const char* name;
  std::string first_line;
  std::vector<std::string> options;  // after "import t.csv --class 2 --no-scale --tolerance 0.1"
  std::string output;
  std::optional<std::string> patterns;  // nothing: nothing written
};

class HeaderRuleTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderRuleTest, TakesTheFirstLineAsWorkedOut) {
  const HeaderCase& c = GetParam();
  ScratchDir dir;
  dir.write("t.csv", c.first_line + "\n1,a\n2,b\n3,a\n4,b\n");
  std::vector<std::string> arguments{"import", "t.csv", "--class", "2", "--no-scale", "--tolerance", "0.1"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.exit_status, c.patterns ? 0 : 1);
  if (c.patterns)
    EXPECT_EQ(dir.read("t.Pat"), "Patterns from t.csv: 1 input, then 2 targets, one for each class\n" + *c.patterns);
  else
    EXPECT_FALSE(dir.exists("t.Pat"));
}

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.name; }

const std::string four_rows = "1    0.9 0.1\n2    0.1 0.9\n3    0.9 0.1\n4    0.1 0.9\n";

std::string wrote_patterns(int patterns) {
  return "qvdata: 2 classes, one output neuron each: a, b\nqvdata: Error Tolerance 0.1, as given\nqvdata: wrote "
         "t.Pat (" +
         std::to_string(patterns) + " patterns), t.Par and t.qvdata\n";
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeaderRuleTest,
    testing::Values(
        HeaderCase{"names", "x,k", {}, wrote_patterns(4), four_rows},
        HeaderCase{"quoted_names", "\"x\",\"k\"", {}, wrote_patterns(4), four_rows},
        // A quoted number is a number: the first line is a row, of x = 0.
        HeaderCase{"quoted_numbers", "\"0\",\"b\"", {}, wrote_patterns(5), "0    0.1 0.9\n" + four_rows},
        HeaderCase{
            "a_quoted_number_and_a_decimal_mark", "\"0.5\",a", {}, wrote_patterns(5), "0.5    0.9 0.1\n" + four_rows},
        // A missing value is no name: the first line is a row, its x the
        // mean of 1 to 4.
        HeaderCase{"a_missing_value",
                   "NA,b",
                   {},
                   "t.csv:1: note: 1 missing input value filled in (a number's by the training rows' mean, a text's "
                   "as a category of its own), the first in field 1\n" +
                       wrote_patterns(5),
                   "2.5    0.1 0.9\n" + four_rows},
        HeaderCase{"a_header_of_numbers_given", "0,b", {"--header"}, wrote_patterns(4), four_rows},
        HeaderCase{"a_quoted_number_given_as_a_header", "\"0\",b", {"--header"}, wrote_patterns(4), four_rows},
        // Names taken as a row: x is then no number.
        HeaderCase{"names_given_as_a_row",
                   "x,k",
                   {"--no-header"},
                   "t.csv:1: error: field 1 'x' is no number, but 4 other values of the column are: give --text 1 to "
                   "take its values as categories, or --ignore 1 to leave it out\n"
                   "qvdata: nothing written: 1 error\n",
                   std::nullopt}),
    [](const testing::TestParamInfo<HeaderCase>& c) { return std::string(c.param.name); });

// --- A tolerance no run stops at: the checker's warning, and the way out ------

struct ToleranceCase {
  const char* name;
  const char* csv;
  std::vector<std::string> arguments;  // after "import t.csv"
  std::string warning;                 // the checker's words
  std::string way_out;
};

class ToleranceWarningTest : public testing::TestWithParam<ToleranceCase> {};

TEST_P(ToleranceWarningTest, IsTheCheckersWithTheWayOut) {
  const ToleranceCase& c = GetParam();
  ScratchDir dir;
  dir.write("t.csv", c.csv);
  std::vector<std::string> arguments{"import", "t.csv"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.exit_status, 0);
  const std::string line = "t.Par:9: warning: " + c.warning;
  EXPECT_EQ(result.output.substr(0, result.output.find('\n')), line + "; " + c.way_out) << result.output;
  // The files are written all the same, and the checker says the same of them.
  EXPECT_NE(run_qvcheck(dir, {"t.Par"}).output.find(line + "\n"), std::string::npos);
}

void PrintTo(const ToleranceCase& c, std::ostream* out) { *out << c.name; }

// Two rows of targets 2 and 4, unscaled: each is the other's nearest, a
// quarter of 2^2 twice is 2, and 0.02^2 * 2 / 2 = 0.0004 on top. The
// targets' distances to 1 keep sumerror at (1^2 + 3^2) / 2 = 5 or more.
// Four rows of two classes: each target's error stays below 0.9^2 / 2, and
// 8 of them below 3.24.
const char* const two_classes_csv = "0,a\n1,b\n2,a\n3,b\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ToleranceWarningTest,
    testing::Values(
        ToleranceCase{"targets_outside_the_logistics_range",
                      "0,2\n1,4\n",
                      {"--inputs", "1", "--outputs", "1", "--no-scale"},
                      "the targets outside [0, 1] keep sumerror at 5 or more, above the Error Tolerance 2.0004 (a "
                      "root-mean-square output error of 1.41): no sweep reaches it and the run never ends",
                      "leave out --no-scale, and the targets are scaled into [0.1, 0.9]"},
        ToleranceCase{"tolerance_of_zero",
                      two_classes_csv,
                      {"--class", "2", "--tolerance", "0"},
                      "the Error Tolerance is 0: only a sweep without any output error meets it, which logistic "
                      "outputs do not reach, so the run never ends",
                      "give a --tolerance above 0, or leave it out for one that a run can reach"},
        ToleranceCase{"tolerance_below_zero",
                      two_classes_csv,
                      {"--class", "2", "--tolerance", "-1"},
                      "the Error Tolerance is -1, below 0: only a sumerror that is not a number meets it, so the run "
                      "never ends",
                      "give a --tolerance above 0, or leave it out for one that a run can reach"},
        // sqrt(2 * 100 / 8) = 5.
        ToleranceCase{"tolerance_every_sweep_meets",
                      two_classes_csv,
                      {"--class", "2", "--tolerance", "100"},
                      "the Error Tolerance 100 (a root-mean-square output error of 5) is met by every sweep: with "
                      "these targets sumerror stays below 3.24, so the run stops after its first sweep, before it "
                      "has learnt",
                      "give a smaller --tolerance"},
        // 2^2 * 4 * 2 / 2 = 16, and the rows' overlap on top: x 0 to 3 scaled
        // by thirds, each row's nearest of the other class, 0.8^2 * 2 each,
        // a quarter of 8 * 0.64 = 1.28.
        ToleranceCase{"rms_every_sweep_meets",
                      two_classes_csv,
                      {"--class", "2", "--rms", "2"},
                      "the Error Tolerance 17.28 (a root-mean-square output error of 2.08) is met by every sweep: "
                      "with these targets sumerror stays below 3.24, so the run stops after its first sweep, before "
                      "it has learnt",
                      "give a smaller --rms"}),
    [](const testing::TestParamInfo<ToleranceCase>& c) { return std::string(c.param.name); });

// --- Numeric targets train by default ---------------------------------------------

// A smooth function of two inputs with a little noise, in the table's own
// units (a target of 40 to 60): with every default the run stops at its
// tolerance by itself, long before a sweep limit far beyond what it needs,
// and the score undoes the scaling into the table's units.
TEST(Import, NumericTargetsTrainToTheEndByDefault) {
  ScratchDir dir;
  std::string csv = "a,b,y\n";
  for (int i = 0; i < 100; ++i) {
    const double a = (i * 37 % 100) / 100.0;
    const double b = (i * 61 % 100) / 100.0;
    const double noise = ((i * 7919) % 13 - 6) / 60.0;
    csv += toolkit::shortest(a) + "," + toolkit::shortest(b) + "," +
           toolkit::shortest(50 + 8 * std::sin(3 * a) + 6 * b * b + noise) + "\n";
  }
  dir.write("t.csv", csv);
  Result imported =
      run_qvdata(dir, {"import", "t.csv", "--inputs", "2", "--outputs", "1", "--split", "0.2", "--seed", "1"});
  ASSERT_EQ(imported.exit_status, 0) << imported.output;
  EXPECT_EQ(imported.output.find("warning"), std::string::npos) << imported.output;
  EXPECT_NE(imported.output.find("qvdata: scaled target 3 (y): 0.1 + 0.8 * (value - "), std::string::npos);
  test_support::Options options(dir.path());
  options.environment = {"QV_SWEEP_LIMIT=2000000"};
  options.input = "t.Par\n1\n";
  Result training = test_support::ProgramRun(QUENDAR_PATH, {}, options).finish();
  ASSERT_EQ(training.exit_status, 0) << training.errors;
  EXPECT_NE(training.output.find("--TRAINING COMPLETED !!--"), std::string::npos);
  ASSERT_EQ(test_support::run_program(dir, VOSMERK_PATH, "t_test.Par\n").exit_status, 0);
  Result score = run_qvdata(dir, {"score", "t", "--format", "tsv"});
  ASSERT_EQ(score.exit_status, 0) << score.errors;
  // The target spans about 14; the mean alone misses by about 4.
  const double rmse = std::stod(score.output.substr(score.output.rfind("\t", score.output.find("\nnot")) + 1));
  EXPECT_LT(rmse, 2.0) << score.output;
}

// --low and --high with another import's factors: the pattern file's
// targets and the record say the same range, so that the score undoes what
// the network learnt. y of the other import lies in [0, 10].
TEST(Import, TargetsOfScaleFromAndLowHighAgreeWithTheRecord) {
  ScratchDir dir;
  dir.write("o.qvdata",
            "qvdata 1\ntable\to.csv\ncolumn\t1\tinput\tx\t0\t10\ncolumn\t2\ttarget\ty\t0\t10\n"
            "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t1\ntraining\t4\ntest\t\t0\n");
  dir.write("train.csv", "x,y\n0,0\n10,10\n");
  dir.write("test.csv", "x,y\n5,6\n");
  Result result = run_qvdata(dir, {"import", "train.csv", "--scale-from", "o.qvdata", "--test", "test.csv", "--low",
                                   "0.2", "--high", "0.8", "--tolerance", "0.01", "--output", "n"});
  ASSERT_EQ(result.exit_status, 0) << result.output;
  // 0.2 + 0.6 * y / 10.
  EXPECT_EQ(dir.read("n.Pat"), "Patterns from train.csv: 1 input, then 1 target\n0    0.2\n1    0.8\n");
  EXPECT_NE(dir.read("n.qvdata").find("\ntargets\t0.2\t0.8\n"), std::string::npos) << dir.read("n.qvdata");
  // The network trained on these patterns: its printed output v, ten times
  // the output o, is y = (o - 0.2) * 10 / 0.6 in the table's units.
  ASSERT_EQ(test_support::run_program(dir, QUENDAR_PATH, "n.Par\n1\n").exit_status, 0);
  ASSERT_EQ(test_support::run_program(dir, VOSMERK_PATH, "n_test.Par\n").exit_status, 0);
  const std::string results = dir.read("n_test.out");
  const double printed = std::stod(results.substr(results.rfind(' ') + 1));
  const double y = (printed / 10 - 0.2) * 10 / 0.6;
  char expected[64];
  std::snprintf(expected, sizeof expected, "rmse: y %.4f\nnot a number: 0 of 1 datasets\n", std::fabs(y - 6));
  Result score = run_qvdata(dir, {"score", "n"});
  EXPECT_EQ(score.output, expected) << score.errors;
}

// --- Bad tables: a clear message, and no file -----------------------------------

struct BadCsv {
  const char* name;
  Files tables;
  std::vector<std::string> arguments;  // after "import"
  std::string expected;
};

class BadCsvTest : public testing::TestWithParam<BadCsv> {};

TEST_P(BadCsvTest, WritesNothing) {
  const BadCsv& bad = GetParam();
  ScratchDir dir;
  write_files(dir, bad.tables);
  std::vector<std::string> arguments{"import"};
  arguments.insert(arguments.end(), bad.arguments.begin(), bad.arguments.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.output, bad.expected);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(snapshot(dir).size(), bad.tables.size()) << "a file was written";
}

void PrintTo(const BadCsv& bad, std::ostream* out) { *out << bad.name; }

const std::vector<std::string> two_and_one{"data.csv", "--inputs", "2", "--outputs", "1"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Table, BadCsvTest,
    testing::Values(
        BadCsv{"too_few_fields",
               {{"data.csv", "1,2,3\n1,2\n"}},
               two_and_one,
               "data.csv:2: error: the line has 2 fields, but --inputs 2 --outputs 1 needs 3 (separator ',')\n"
               "qvdata: nothing written: 1 error\n"},
        // One fault on many lines is said once.
        BadCsv{"the_same_fault_on_many_lines",
               {{"data.csv", "1,2,3\n1,2\n1,2\n4,5\n6\n1,2\n"}},
               two_and_one,
               "data.csv:2: error: the line has 2 fields, but --inputs 2 --outputs 1 needs 3 (separator ',')\n"
               "data.csv:2: note: the same on 3 more lines\n"
               "data.csv:5: error: the line has 1 field, but --inputs 2 --outputs 1 needs 3 (separator ',')\n"
               "qvdata: nothing written: 5 errors\n"},
        BadCsv{"decimal_comma_not_declared",
               {{"data.csv", "1;2,5;3\n"}},
               two_and_one,
               "data.csv:1: error: field 2 '2,5' is no number (for a decimal comma, give --decimal-comma)\n"
               "qvdata: nothing written: 1 error\n"},
        // The hint only where a field holds a comma.
        BadCsv{"word_in_a_data_line",
               {{"data.csv", "a,b,c\n1,2,3\n1,x,3\n"}},
               two_and_one,
               "data.csv:3: error: field 2 (b) 'x' is no number, but 1 other value of the column is: give --text 2 "
               "to take its values as categories, or --ignore 2 to leave it out\n"
               "qvdata: nothing written: 1 error\n"},
        // Nothing to fill it in with: no note says it was.
        BadCsv{"empty_field",
               {{"data.csv", "a,b,c\n1,,3\n"}},
               two_and_one,
               "data.csv: error: field 2 (b) holds no value in the training rows: --ignore 2 leaves it out\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"header_only",
               {{"data.csv", "a,b,c\n"}},
               two_and_one,
               "data.csv: error: the file holds no data line, so there is no row to write\n"
               "qvdata: nothing written: 1 error\n"},
        // The programs would stop with "input conversion error" on 3.4E39.
        BadCsv{"value_beyond_a_single",
               {{"data.csv", "3.4e39,1,0.5\n"}},
               two_and_one,
               "data.csv:1: error: field 1 '3.4e39' does not fit a single-precision number (at most about 3.4E38): "
               "the programs would stop with \"input conversion error\"\n"
               "qvdata: nothing written: 1 error\n"},
        // Scaled, the values +-1E308 would overflow the range; they do not fit
        // a single either.
        BadCsv{"values_whose_range_overflows",
               {{"data.csv", "1e308,1,0.5\n-1e308,2,0.25\n"}},
               with(two_and_one, {"--scale"}),
               "data.csv:1: error: field 1 '1e308' does not fit a single-precision number (at most about 3.4E38): "
               "the programs would stop with \"input conversion error\"\n"
               "data.csv:1: note: the same on 1 more line\n"
               "qvdata: nothing written: 2 errors\n"},
        BadCsv{"class_column_that_is_not_there",
               {{"data.csv", "1,2,a\n3,4,b\n"}},
               {"data.csv", "--class", "9"},
               "data.csv: error: --class 9: there is no column 9: the table has 3 columns\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"class_name_that_is_not_there",
               {{"data.csv", "x,y,kind\n1,2,a\n3,4,b\n"}},
               {"data.csv", "--class", "species"},
               "data.csv: error: --class species: no column of the header line is named 'species'\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"class_of_one_row",
               {{"data.csv", "1,a\n2,a\n3,b\n4,a\n"}},
               {"data.csv", "--class", "2"},
               "data.csv:3: error: the class 'b' has one row only: a network cannot both learn it and be tested on "
               "it; give it more rows or leave the row out\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"one_class_only",
               {{"data.csv", "1,a\n2,a\n"}},
               {"data.csv", "--class", "2"},
               "data.csv: error: the class column holds one class only, 'a': there is nothing to tell apart\n"
               "qvdata: nothing written: 1 error\n"},
        // round(0.1 * 2) is 0 for both classes.
        BadCsv{"split_that_holds_out_no_row",
               {{"data.csv", "1,a\n2,a\n3,b\n4,b\n"}},
               {"data.csv", "--class", "2", "--split", "0.1", "--seed", "1"},
               "data.csv: error: --split 0.1 holds out no row of 4 rows (round(fraction * rows) of each class, and "
               "one row of each stays); give a larger fraction\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"class_only_in_the_test_table",
               {{"data.csv", "1,a\n2,a\n3,b\n4,b\n"}, {"test.csv", "5,a\n6,c\n"}},
               {"data.csv", "--class", "2", "--test", "test.csv"},
               "test.csv:2: error: the class 'c' is not among the classes of the training rows of data.csv, so the "
               "network has no output for it\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"test_table_of_other_columns",
               {{"data.csv", "x,k\n1,a\n2,a\n3,b\n4,b\n"}, {"test.csv", "y,k\n5,a\n"}},
               {"data.csv", "--class", "k", "--test", "test.csv"},
               "test.csv:1: error: column 1 is named 'y', but data.csv has 'x' there\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"scale_from_of_other_columns",
               {{"t.qvdata", earlier_record}, {"new.csv", "y,k\n4,a\n"}},
               {"new.csv", "--scale-from", "t.qvdata"},
               "new.csv:1: error: column 1 is named 'y', but t.qvdata has 'x' there\n"
               "qvdata: nothing written: 1 error\n"},
        BadCsv{"scale_from_of_another_count",
               {{"t.qvdata", earlier_record}, {"new.csv", "4,a,7\n"}},
               {"new.csv", "--scale-from", "t.qvdata"},
               "new.csv: error: the table has 3 columns, but t.qvdata is of 2 columns (or 1 input alone, for new "
               "rows to predict)\n"
               "qvdata: nothing written: 1 error\n"},
        // A record of the first version holds no fill values: its imports
        // had no missing values.
        BadCsv{"scale_from_an_earlier_record_and_a_missing_value",
               {{"t.qvdata", earlier_record}, {"new.csv", "x,k\n4,a\nNA,b\n\n,a\n"}},
               {"new.csv", "--scale-from", "t.qvdata"},
               "new.csv:3: error: field 1 (x) is missing, and t.qvdata gives no value for it (it is of an earlier "
               "qvdata, whose imports had no missing values): import its table again\n"
               "new.csv:3: note: the same on 1 more line\n"
               "qvdata: nothing written: 2 errors\n"},
        BadCsv{"scale_from_that_is_no_record",
               {{"t.qvdata", "x\n"}, {"new.csv", "4\n"}},
               {"new.csv", "--scale-from", "t.qvdata"},
               "t.qvdata: error: is not what an import writes: line 1: its first line is not \"qvdata 2\" (nor "
               "\"qvdata 1\")\n"
               "qvdata: nothing written: 1 error\n"},
        // A field of 80 characters with a tab in it is shown shortened and visibly.
        BadCsv{"long_field_with_a_control_character",
               {{"data.csv", "a,b,c\n1,2,3\n1," + std::string(30, 'w') + "\t" + std::string(49, 'v') + ",3\n"}},
               two_and_one,
               "data.csv:3: error: field 2 (b) '" + std::string(30, 'w') + "\\t" + std::string(9, 'v') + "..." +
                   std::string(16, 'v') +
                   "' (80 characters) is no number, but 1 other value of the column is: give --text 2 to take its "
                   "values as categories, or --ignore 2 to leave it out\nqvdata: nothing written: 1 error\n"}),
    [](const testing::TestParamInfo<BadCsv>& bad) { return std::string(bad.param.name); });

using Usage = test_support::UsageCase;

class UsageTest : public testing::TestWithParam<Usage> {};

TEST_P(UsageTest, IsRefusedWithStatus2) {
  ScratchDir dir;
  dir.write("d.csv", "1,2,3\n");
  test_support::expect_refused(run_qvdata(dir, GetParam().arguments), GetParam(), "qvdata");
  EXPECT_EQ(snapshot(dir).size(), 1u) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(
    Table, UsageTest,
    testing::Values(Usage{"no_command", {}, "qvdata: no command given\n"},
                    Usage{"unknown_command", {"export", "d.csv"}, "qvdata: unknown command export\n"},
                    Usage{"import_without_a_file",
                          {"import", "--inputs", "2", "--outputs", "1"},
                          "qvdata: import needs a CSV file\n"},
                    Usage{"count_that_is_no_number",
                          {"import", "d.csv", "--inputs", "two", "--outputs", "1"},
                          "qvdata: --inputs takes a whole number from 0 to 1000000, not 'two'\n"},
                    Usage{"option_without_value",
                          {"import", "d.csv", "--inputs", "2", "--outputs"},
                          "qvdata: --outputs needs a value\n"},
                    Usage{"unknown_option", {"import", "d.csv", "--bogus"}, "qvdata: unknown option --bogus\n"},
                    Usage{
                        "name_too_long",
                        {"import", "d.csv", "--class", "1", "--output", "a_very_long_name"},
                        "qvdata: the name 'a_very_long_name' is too long: the programs keep 20 characters of a file "
                        "name, so NAME in NAME_test.Par may have at most 11; give a shorter one with --output NAME\n"},
                    Usage{"name_that_ends_in_a_blank",
                          {"import", "d.csv", "--class", "1", "--output", "sub/x "},
                          "qvdata: the name 'x ' begins or ends with a blank, which the programs drop from a file "
                          "name\n"},
                    Usage{"neither_class_nor_counts",
                          {"import", "d.csv"},
                          "qvdata: import needs --class COLUMN, or --inputs N and --outputs M\n"},
                    Usage{"class_and_counts",
                          {"import", "d.csv", "--class", "3", "--inputs", "2"},
                          "qvdata: --class makes every other column an input: give no --inputs or --outputs\n"},
                    Usage{"split_without_seed",
                          {"import", "d.csv", "--class", "3", "--split", "0.2"},
                          "qvdata: --split needs --seed N, so that the same rows are held out again\n"},
                    Usage{"split_of_everything",
                          {"import", "d.csv", "--class", "3", "--split", "1", "--seed", "1"},
                          "qvdata: --split takes a fraction between 0 and 1, not '1'\n"},
                    Usage{"split_and_test",
                          {"import", "d.csv", "--class", "3", "--split", "0.2", "--seed", "1", "--test", "e.csv"},
                          "qvdata: give --test or --split, not both\n"},
                    Usage{"seed_that_is_no_number",
                          {"import", "d.csv", "--class", "3", "--seed", "-1"},
                          "qvdata: --seed takes a whole number from 0 to 18446744073709551615, not '-1'\n"},
                    Usage{"class_name_without_header",
                          {"import", "d.csv", "--class", "kind", "--no-header"},
                          "qvdata: --class kind names a column of the header, but --no-header says there is none\n"},
                    Usage{"scale_from_with_class",
                          {"import", "d.csv", "--scale-from", "o.qvdata", "--class", "2"},
                          "qvdata: --scale-from takes the columns of the other import: give no --class, --inputs, "
                          "--outputs or --ignore\n"},
                    Usage{"targets_out_of_reach",
                          {"import", "d.csv", "--class", "3", "--high", "1.5"},
                          "qvdata: --low and --high are targets a logistic output can reach: 0 <= low < high <= 1\n"},
                    Usage{"score_without_a_name", {"score"}, "qvdata: score needs the NAME of an import\n"},
                    Usage{"score_of_two_names", {"score", "a", "b"}, "qvdata: score takes one NAME\n"},
                    Usage{"score_in_an_unknown_format",
                          {"score", "a", "--format", "csv"},
                          "qvdata: --format takes text or tsv, not 'csv'\n"},
                    Usage{"score_with_an_unknown_option", {"score", "a", "--all"}, "qvdata: unknown option --all\n"},
                    Usage{"comma_with_decimal_comma",
                          {"import", "d.csv", "--inputs", "1", "--outputs", "1", "--decimal-comma", "--separator", ","},
                          "qvdata: with --decimal-comma the fields are separated by ';'\n"},
                    Usage{"flag_with_a_value",
                          {"import", "d.csv", "--class", "3", "--no-scale=no"},
                          "qvdata: --no-scale takes no value\n"},
                    // Names that are no file's, or that a tool takes for an option: the
                    // given one, or the CSV file's.
                    Usage{"name_that_ends_in_a_slash",
                          {"import", "d.csv", "--class", "3", "--output", "sub/"},
                          "qvdata: the name 'sub/' ends in no file name; give --output NAME\n"},
                    Usage{"name_of_this_directory",
                          {"import", "d.csv", "--class", "3", "--output", "."},
                          "qvdata: the name '.' names a directory, not a file; give --output NAME\n"},
                    Usage{"name_of_the_directory_above",
                          {"import", "d.csv", "--class", "3", "--output", "sub/.."},
                          "qvdata: the name '..' names a directory, not a file; give --output NAME\n"},
                    Usage{"name_that_looks_like_an_option",
                          {"import", "d.csv", "--class", "3", "--output", "-x"},
                          "qvdata: the name '-x' begins with '-', which qvcheck and other commands take for an "
                          "option; give --output NAME\n"},
                    Usage{"csv_name_that_looks_like_an_option",
                          {"import", "./-d.csv", "--class", "3"},
                          "qvdata: the name '-d' begins with '-', which qvcheck and other commands take for an "
                          "option; give --output NAME\n"},
                    Usage{"name_with_a_line_feed",
                          {"import", "d.csv", "--class", "3", "--output", "a\nb"},
                          "qvdata: the name 'a\\nb' holds a control character; give --output NAME of printable "
                          "characters\n"},
                    Usage{"name_with_a_tab",
                          {"import", "d.csv", "--class", "3", "--output", "sub/a\tb"},
                          "qvdata: the name 'a\\tb' holds a control character; give --output NAME of printable "
                          "characters\n"},
                    // Settings with which a run never learns.
                    Usage{"no_hidden_neuron",
                          {"import", "d.csv", "--class", "3", "--hidden", "0"},
                          "qvdata: --hidden takes a whole number from 1 to 1000000, not '0'\n"},
                    Usage{"eta_below_zero",
                          {"import", "d.csv", "--class", "3", "--eta", "-1"},
                          "qvdata: --eta takes a number greater than 0, not '-1'\n"},
                    Usage{"eta_of_zero",
                          {"import", "d.csv", "--class", "3", "--eta", "0"},
                          "qvdata: --eta takes a number greater than 0, not '0'\n"},
                    Usage{"eta_that_is_infinite",
                          {"import", "d.csv", "--class", "3", "--eta", "inf"},
                          "qvdata: --eta takes a number, not 'inf'\n"},
                    Usage{"eta_that_is_not_a_number",
                          {"import", "d.csv", "--class", "3", "--eta=nan"},
                          "qvdata: --eta takes a number, not 'nan'\n"},
                    Usage{"alpha_of_one",
                          {"import", "d.csv", "--class", "3", "--alpha", "1"},
                          "qvdata: --alpha takes a number of at least 0 and below 1, not '1'\n"},
                    Usage{"alpha_below_zero",
                          {"import", "d.csv", "--class", "3", "--alpha", "-0.5"},
                          "qvdata: --alpha takes a number of at least 0 and below 1, not '-0.5'\n"},
                    Usage{"rms_and_tolerance",
                          {"import", "d.csv", "--class", "3", "--rms", "0.1", "--tolerance", "1"},
                          "qvdata: give --rms or --tolerance, not both\n"},
                    Usage{"targets_of_scale_from_alone",
                          {"import", "d.csv", "--scale-from", "o.qvdata", "--low", "0.2"},
                          "qvdata: --low and --high are the targets of training rows: with --scale-from alone every "
                          "row is a test row, for the other import's network and its targets\n"},
                    Usage{"rms_of_zero",
                          {"import", "d.csv", "--class", "3", "--rms", "0"},
                          "qvdata: --rms takes a number greater than 0\n"}),
    test_support::usage_case_name);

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
