// The stages of qvdata import, each run alone on a table read from a real
// file: which rows train in which order and which test (the one place that
// decides whether the training rows are shuffled, and the note it gives
// when they are not), the test values outside the training range, and the
// values that no single holds once scaled. The expected orders are
// SplitMix64's, worked out by hand in the import's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <sstream>

#include "data/class_decision.h"
#include "data/column_plan.h"
#include "data/csv_table.h"
#include "data/row_assignment.h"
#include "data/table_rows.h"
#include "data/training_defaults.h"
#include "data/written_rows.h"
#include "scratch_dir.h"

namespace {

using data::ColumnPlan;
using data::ImportRequest;
using data::RowAssignment;
using data::TableRows;
using test_support::ScratchDir;
using toolkit::Findings;

// A table read from a file, its plan and its rows, for one request.
struct Stages {
  ImportRequest request;
  std::unique_ptr<data::Table> table;  // the rows point into it
  ColumnPlan plan;
  TableRows rows;
  Findings findings;
};

std::unique_ptr<Stages> stages_of(const std::string& csv, ImportRequest request) {
  ScratchDir dir;
  dir.write("t.csv", csv);
  auto s = std::make_unique<Stages>();
  request.csv_file = dir.file("t.csv");
  s->request = request;
  s->table = std::make_unique<data::Table>(*data::read_table(request.csv_file, 0, false));
  s->plan = *data::plan_columns(s->request, nullptr, *s->table, s->findings);
  s->rows = data::load_rows(s->request, s->plan, *s->table, s->findings);
  return s;
}

ImportRequest with_class(const char* column) {
  ImportRequest request;
  request.class_column = column;
  return request;
}

ImportRequest with_counts(std::size_t inputs, std::size_t outputs) {
  ImportRequest request;
  request.inputs = inputs;
  request.outputs = outputs;
  return request;
}

std::vector<std::size_t> counting(std::size_t n) {
  std::vector<std::size_t> rows(n);
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return rows;
}

// Eight rows, four of a then four of b.
const char* const runs_csv = "x,k\n0,a\n2,a\n1,a\n3,a\n4,b\n6,b\n5,b\n8,b\n";

TEST(RowAssignment, ASeedShufflesTheTrainingRowsAndNothingElseDoes) {
  struct Case {
    const char* name;
    std::optional<std::uint64_t> seed;
    std::vector<std::size_t> training;
    bool shuffled;
  };
  // SplitMix64 from seed 1 puts rows 0 to 7 in the order 4 3 2 7 5 6 0 1.
  for (const Case& c :
       {Case{"table_order", std::nullopt, counting(8), false}, Case{"seed_1", 1, {4, 3, 2, 7, 5, 6, 0, 1}, true}}) {
    SCOPED_TRACE(c.name);
    ImportRequest request = with_class("k");
    request.seed = c.seed;
    auto s = stages_of(runs_csv, request);
    std::optional<data::Classes> classes =
        data::decide_classes(s->request, s->plan, nullptr, s->rows, nullptr, s->findings);
    ASSERT_TRUE(classes);
    std::optional<RowAssignment> a = data::assign_rows(s->request, s->rows, nullptr, &*classes, false, s->findings);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->training, c.training);
    EXPECT_TRUE(a->test.empty());
    EXPECT_EQ(a->shuffled, c.shuffled);
  }
}

TEST(RowAssignment, ASplitHoldsOutEachClassesFirstRowsInTheShuffledOrder) {
  ImportRequest request = with_class("k");
  request.seed = 1;
  request.split = 0.25;
  auto s = stages_of(runs_csv, request);
  std::optional<data::Classes> classes =
      data::decide_classes(s->request, s->plan, nullptr, s->rows, nullptr, s->findings);
  ASSERT_TRUE(classes);
  std::optional<RowAssignment> a = data::assign_rows(s->request, s->rows, nullptr, &*classes, false, s->findings);
  ASSERT_TRUE(a);
  // In the order 4 3 2 7 5 6 0 1, row 4 is b's first and row 3 a's.
  EXPECT_EQ(a->test, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(a->training, (std::vector<std::size_t>{2, 7, 5, 6, 0, 1}));
  EXPECT_FALSE(a->test_of_second_table);
  EXPECT_TRUE(a->shuffled);
}

TEST(RowAssignment, AnotherImportAloneMakesEveryRowATestRow) {
  auto s = stages_of("1,2\n3,4\n5,6\n", with_counts(1, 1));
  std::optional<RowAssignment> a = data::assign_rows(s->request, s->rows, nullptr, nullptr, true, s->findings);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->training.empty());
  EXPECT_EQ(a->test, counting(3));
}

// The note on long runs asks whether the rows are shuffled of the
// assignment, never of the request.
TEST(RowAssignment, LongRunsAreNotedOnlyWhereTheRowsKeepTheirOrder) {
  std::string csv = "x,k\n";
  for (int i = 0; i < 10; ++i) csv += std::to_string(i) + ",a\n";
  for (int i = 0; i < 10; ++i) csv += std::to_string(i) + ",b\n";
  for (bool shuffled : {false, true}) {
    SCOPED_TRACE(shuffled);
    auto s = stages_of(csv, with_class("k"));
    std::optional<data::Classes> classes =
        data::decide_classes(s->request, s->plan, nullptr, s->rows, nullptr, s->findings);
    ASSERT_TRUE(classes);
    RowAssignment a;
    a.training = counting(20);
    a.shuffled = shuffled;
    Findings findings;
    data::note_long_runs(s->request, a, s->rows, *classes, findings);
    std::ostringstream printed;
    findings.print(printed);
    EXPECT_EQ(printed.str(), shuffled ? ""
                                      : s->request.csv_file +
                                            ":2: note: the training rows keep the table's order, in which the classes "
                                            "come in long runs (10 rows of 'a' from here on): on-line training learns "
                                            "such an order poorly; give --seed N to shuffle them\n");
  }
}

// --- The values as the files hold them ---------------------------------------

TEST(WrittenRows, CountsTheTestValuesOutsideTheTrainingRange) {
  // Rows 0 and 1 train: x in [0, 4], y in [1, 2]. Rows 2 and 3 test: 5 and
  // -1 lie outside, 3 and the targets do not count.
  auto s = stages_of("0,1,9\n4,2,9\n5,1.5,99\n3,-1,99\n", with_counts(2, 1));
  ASSERT_TRUE(data::add_training_ranges(s->plan, s->rows, {0, 1}, '.', s->findings));
  data::WrittenRows written(s->plan, toolkit::Scaling(true, 0.1, 0.9), {}, '.');
  data::WrittenRows::Counted outside = written.outside_training_range(s->rows, {2, 3});
  EXPECT_EQ(outside.values, 2u);
  EXPECT_EQ(outside.first_line, 3u);
  EXPECT_EQ(outside.first_column, 0u);
  std::vector<data::WrittenValue> values;
  written.dataset(s->rows, 2, [&](float value, std::string_view text) {
    values.push_back({value, std::string(text)});
  });
  ASSERT_EQ(values.size(), 2u);
  // (5 - 0) / 4 and (1.5 - 1) / 1.
  EXPECT_EQ(values[0].text, "1.25");
  EXPECT_EQ(values[1].text, "0.5");
}

// Another import's columns may put a target before an input: a pattern is
// its inputs, then its targets, whatever their order in the line. y of [0,
// 4] is column 1, x of [0, 8] with the fill 4 column 2.
TEST(WrittenRows, TakesTheInputsBeforeATargetThatComesFirstInTheLine) {
  ScratchDir dir;
  dir.write("o.qvdata",
            "qvdata 2\ntable\to.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\ttarget\ty\t0\t4\n"
            "column\t2\tinput\tx\t0\t8\t4\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t1\ntraining\t4\n"
            "test\t\t0\n");
  dir.write("t.csv", "y,x\n1,6\n4,NA\n");
  ImportRequest request;
  request.csv_file = dir.file("t.csv");
  request.scale_from = dir.file("o.qvdata");
  std::optional<toolkit::ImportRecord> other = toolkit::read_import_record(*request.scale_from).record;
  ASSERT_TRUE(other);
  Findings findings;
  std::optional<data::Table> table = data::read_table(request.csv_file, 0, false);
  ASSERT_TRUE(table);
  std::optional<ColumnPlan> plan = data::plan_columns(request, &*other, *table, findings);
  ASSERT_TRUE(plan);
  const TableRows rows = data::load_rows(request, *plan, *table, findings);
  ASSERT_EQ(rows.size(), 2u);
  data::WrittenRows written(*plan, toolkit::Scaling(*other), {}, '.');
  // x 6 and y 1: 6 / 8 and 0.1 + 0.8 * 1 / 4; x missing and y 4: 4 / 8 and 0.9.
  for (const auto& [r, expected] : {std::pair<std::size_t, std::string>{0, "0.75 0.3"}, {1, "0.5 0.9"}}) {
    std::string pattern;
    written.pattern(rows, r, std::nullopt,
                    [&](float, std::string_view text) { pattern += (pattern.empty() ? "" : " ") + std::string(text); });
    EXPECT_EQ(pattern, expected) << "row " << r;
  }
}

TEST(WrittenRows, SaysWhichScaledValuesNoSingleHolds) {
  // The training range of x is [0, 1e-30]: a test value of 1 scales to 1e30,
  // which a single holds, and one of 1e20 to 1e50, which it does not.
  auto s = stages_of("0,1\n1e-30,2\n1,3\n1e20,4\n1e20,5\n", with_counts(1, 1));
  ASSERT_TRUE(data::add_training_ranges(s->plan, s->rows, {0, 1}, '.', s->findings));
  data::WrittenRows written(s->plan, toolkit::Scaling(true, 0.1, 0.9), {}, '.');
  Findings findings;
  written.check_scaled(s->rows, {2, 3, 4}, false, findings);
  EXPECT_EQ(findings.errors(), 2u);
  std::ostringstream printed;
  findings.print(printed);
  EXPECT_EQ(printed.str(), s->request.csv_file +
                               ":4: error: field 1 '1E20', scaled by the training range 0 to 1e-30, is no finite "
                               "single-precision number\n" +
                               s->request.csv_file + ":4: note: the same on 1 more line\n");
}

}  // namespace

// --- What the overlap of the rows puts under the tolerance ---------------------

// The scatter of numeric targets about the line through each row's six
// nearest others (2 (inputs + 1) + 2 of them, ties to the earlier row),
// worked out here by the closed form of a least-squares line.
double scatter_about_neighbours_lines(const std::vector<std::vector<float>>& rows) {
  double sum = 0.0;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    std::vector<std::size_t> others;
    for (std::size_t b = 0; b < rows.size(); ++b)
      if (b != a) others.push_back(b);
    auto distance = [&](std::size_t b) {
      const double d = static_cast<double>(rows[b][0]) - static_cast<double>(rows[a][0]);
      return d * d;
    };
    std::stable_sort(others.begin(), others.end(),
                     [&](std::size_t p, std::size_t q) { return distance(p) < distance(q); });
    others.resize(6);
    double mean_x = 0.0, mean_y = 0.0;
    for (std::size_t b : others) {
      mean_x += rows[b][0] / 6.0;
      mean_y += rows[b][1] / 6.0;
    }
    double sxy = 0.0, sxx = 0.0;
    for (std::size_t b : others) {
      sxy += (rows[b][0] - mean_x) * (rows[b][1] - mean_y);
      sxx += (rows[b][0] - mean_x) * (rows[b][0] - mean_x);
    }
    const double fitted = mean_y + sxy / sxx * (rows[a][0] - mean_x);
    sum += (rows[a][1] - fitted) * (rows[a][1] - fitted);
  }
  return sum / 4.0;
}

TEST(TrainingDefaults, NumericTargetsScatterAboutTheirNeighboursLine) {
  // Nine rows of x = i^2 / 64, y on a line but for two rows.
  std::vector<std::vector<float>> rows;
  for (int i = 0; i < 9; ++i) {
    const float x = static_cast<float>(i * i) / 64.0f;
    rows.push_back({x, 0.25f + x / 4.0f + (i == 3 ? 0.125f : i == 6 ? -0.0625f : 0.0f)});
  }
  const double expected = scatter_about_neighbours_lines(rows);
  EXPECT_GT(expected, 0.001);
  EXPECT_NEAR(data::overlap_sumerror(rows, 1, rows.size(), false), expected, expected * 1e-6);
  // On a line throughout, nothing.
  for (std::vector<float>& row : rows) row[1] = 0.25f + row[0] / 4.0f;
  EXPECT_NEAR(data::overlap_sumerror(rows, 1, rows.size(), false), 0.0, 1e-12);
}

TEST(TrainingDefaults, ClassesAndFewRowsTakeTheNearestRow) {
  // x 0, 1, 3, 4 and one target: each row's nearest, ties to the earlier,
  // are rows 1, 0, 3, 2; the differences 0.5, 0.5, 0.25, 0.25.
  const std::vector<std::vector<float>> rows{{0, 0.5f}, {1, 0}, {3, 0.75f}, {4, 0.5f}};
  const double nearest = (0.25 + 0.25 + 0.0625 + 0.0625) / 4.0;
  EXPECT_DOUBLE_EQ(data::overlap_sumerror(rows, 1, 4, true), nearest);
  // Four rows are too few for the line through six neighbours.
  EXPECT_DOUBLE_EQ(data::overlap_sumerror(rows, 1, 4, false), nearest);
  // A sample of 4 of 40 patterns stands for ten times as many.
  EXPECT_DOUBLE_EQ(data::overlap_sumerror(rows, 1, 40, true), 10 * nearest);
}
