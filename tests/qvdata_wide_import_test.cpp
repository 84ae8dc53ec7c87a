// qvdata import of a table of few rows and many columns, whose columns
// outweigh its rows: a line for each column on the console, in order and
// whole, however long the account grows; the record's line of each column;
// the pattern file's long records. Everything expected is worked out here
// from the table's plain rule.

#include <gtest/gtest.h>

#include <string>

#include "qvdata_run.h"

namespace {

using data_test::run_qvdata;
using test_support::Result;
using test_support::ScratchDir;

// Row r (0 to 3) of column c (1 to n) holds c + r / 2: every column's range
// is [c, c + 1.5], its mean c + 0.75, and row r scales to r / 3.
constexpr int columns = 2500;
constexpr int rows = 4;

std::string number(int c, int r) { return std::to_string(c + r / 2) + (r % 2 == 1 ? ".5" : ""); }

std::string table() {
  std::string csv;
  for (int r = 0; r < rows; ++r) {
    for (int c = 1; c <= columns; ++c) csv += (c > 1 ? "," : "") + number(c, r);
    csv += "\n";
  }
  return csv;
}

TEST(WideImport, SaysEveryColumnAndWritesEveryValue) {
  ScratchDir dir;
  dir.write("w.csv", table());
  Result result = run_qvdata(
      dir, {"import", "w.csv", "--inputs", std::to_string(columns - 1), "--outputs", "1", "--tolerance", "0.05"});
  EXPECT_EQ(result.errors, "");
  ASSERT_EQ(result.exit_status, 0);

  // Far longer than any buffer of the console's: 2500 lines.
  std::string console;
  for (int c = 1; c < columns; ++c)
    console += "qvdata: scaled input " + std::to_string(c) + ": (value - " + std::to_string(c) + ") / 1.5\n";
  const std::string n = std::to_string(columns);
  console += "qvdata: scaled target " + n + ": 0.1 + 0.8 * (value - " + n + ") / 1.5; back: value = " + n +
             " + (output - 0.1) * 1.875\n";
  console += "qvdata: Error Tolerance 0.05, as given\n";
  console += "qvdata: wrote w.Pat (4 patterns), w.Par and w.qvdata\n";
  EXPECT_EQ(result.output, console);

  std::string record = "qvdata 2\ntable\tw.csv\nmissing-values\tfill\tNA\tNaN\t?\n";
  for (int c = 1; c <= columns; ++c) {
    const std::string at = std::to_string(c);
    record += "column\t" + at + (c < columns ? "\tinput" : "\ttarget") + "\tcolumn " + at + "\t" + at + "\t" +
              number(c, 3) + (c < columns ? "\t" + at + ".75" : "") + "\n";
  }
  record += "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t" + std::to_string(columns - 1) + "\t" + n +
            "\t1\ntraining\t4\ntest\t\t0\n";
  EXPECT_EQ(dir.read("w.qvdata"), record);

  // r / 3 as singles; the target 0.1 + 0.8 r / 3.
  const char* const inputs[rows] = {"0", "0.33333334", "0.6666667", "1"};
  const char* const targets[rows] = {"0.1", "0.36666667", "0.6333333", "0.9"};
  std::string patterns = "Patterns from w.csv: " + std::to_string(columns - 1) + " inputs, then 1 target\n";
  for (int r = 0; r < rows; ++r) {
    for (int c = 1; c < columns; ++c) patterns += std::string(c > 1 ? " " : "") + inputs[r];
    patterns += std::string("    ") + targets[r] + "\n";
  }
  EXPECT_EQ(dir.read("w.Pat"), patterns);
}

}  // namespace
