// qvdata score: against records written by hand and the results tables
// that Vosmerk makes of networks built for them (score_model.h), each held
// to the table a test writes by hand; its exact outputs for classes (a row's
// class is the first of its outputs that print largest) and for numeric
// targets, and its exit status when the files are missing, do not match or
// were not made with the weights as they are (its usage errors are among
// qvdata's in the import's tests).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <string>
#include <vector>

#include "qvcheck_test_files.h"
#include "qvdata_run.h"
#include "score_model.h"

namespace {

using check_test::snapshot;
using data_test::run_qvdata;
using score_test::run_vosmerk;
using score_test::write_prediction_run;
using test_support::Result;
using test_support::ScratchDir;

using Rows = std::vector<std::pair<std::string, std::string>>;
using Outputs = std::vector<std::vector<double>>;

// Vosmerk's heading, then one row per dataset and output: (7X,A10,10X,F6.3).
std::string results_table(const Rows& rows) {
  std::string text =
      "     For dataset      Calculated Output\r\n"
      "      (Strata)              (DF)\r\n"
      "     ------------     -----------------\r\n"
      "\r\n";
  for (const auto& [label, value] : rows) {
    std::string padded_label = label + std::string(10 - label.size(), ' ');
    std::string padded_value = std::string(6 - value.size(), ' ') + value;
    text += "       " + padded_label + "          " + padded_value + "\r\n";
  }
  return text;
}

// Three classes, five test rows.
const char* const class_record =
    "qvdata 1\n"
    "table\tflowers.csv\n"
    "column\t1\tinput\tlength\t1\t7\n"
    "column\t2\tclass\tkind\n"
    "class\tred\n"
    "class\tgreen\n"
    "class\tblue sky\n"
    "targets\t0.1\t0.9\n"
    "scaled\tyes\n"
    "network\t1\t4\t3\n"
    "training\t20\n"
    "test\tflowers.csv\t5\n"
    "row\t1\t3\tred\n"
    "row\t2\t7\tgreen\n"
    "row\t3\t9\tblue sky\n"
    "row\t4\t12\tgreen\n"
    "row\t5\t15\tred\n";

// Ten times each output of the test rows, as the network gives them: row 1
// red (right), 2 blue (wrong), 3 blue (right), 4 a tie of green and blue as
// printed (green, the first: right), 5 outputs of red and green that differ
// but print alike (red: right).
const Outputs class_outputs = {
    {8.912, 1.003, 0.517}, {0.1, 4.0, 4.001}, {0.0, 2.0, 9.999}, {0.2, 7.777, 7.777}, {9.0001, 9.0003, 1.0}};

// ... and as Vosmerk prints them.
const Rows class_rows = {
    {"1", "8.912"}, {"1", "1.003"}, {"1", "0.517"},  //
    {"2", "0.100"}, {"2", "4.000"}, {"2", "4.001"},  //
    {"3", "0.000"}, {"3", "2.000"}, {"3", "9.999"},  //
    {"4", "0.200"}, {"4", "7.777"}, {"4", "7.777"},  //
    {"5", "9.000"}, {"5", "9.000"}, {"5", "1.000"},
};

// NAME.qvdata and a prediction run of its test rows whose outputs are
// these; Vosmerk's table of them must be `printed`.
void write_scored(const ScratchDir& dir, const std::string& name, const std::string& record, const Outputs& outputs,
                  const Rows& printed) {
  dir.write(name + ".qvdata", record);
  write_prediction_run(dir, name, outputs);
  const Result vosmerk = run_vosmerk(dir, name);
  ASSERT_EQ(vosmerk.exit_status, 0) << vosmerk.output << vosmerk.errors;
  ASSERT_EQ(dir.read(name + "_test.out"), results_table(printed));
}

TEST(Score, ClassesAsText) {
  ScratchDir dir;
  write_scored(dir, "f", class_record, class_outputs, class_rows);
  Result result = run_qvdata(dir, {"score", "f"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output,
            "accuracy: 0.8000 (4 of 5)\n"
            "confusion: the true class in rows, the predicted class in columns\n"
            "          red  green  blue sky  (none)\n"
            "red         2      0         0       0\n"
            "green       0      1         1       0\n"
            "blue sky    0      0         1       0\n"
            "not a number: 0 of 5 datasets\n");
}

TEST(Score, ClassesAsTabSeparatedValues) {
  ScratchDir dir;
  write_scored(dir, "f", class_record, class_outputs, class_rows);
  Result result = run_qvdata(dir, {"score", "f", "--format", "tsv"});
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output,
            "accuracy\t0.800000\t4\t5\n"
            "confusion\tred\tred\t2\n"
            "confusion\tred\tgreen\t0\n"
            "confusion\tred\tblue sky\t0\n"
            "confusion\tred\t(none)\t0\n"
            "confusion\tgreen\tred\t0\n"
            "confusion\tgreen\tgreen\t1\n"
            "confusion\tgreen\tblue sky\t1\n"
            "confusion\tgreen\t(none)\t0\n"
            "confusion\tblue sky\tred\t0\n"
            "confusion\tblue sky\tgreen\t0\n"
            "confusion\tblue sky\tblue sky\t1\n"
            "confusion\tblue sky\t(none)\t0\n"
            "not_a_number\t0\n");
}

// A 2:3 accuracy rounds to four and six decimals.
TEST(Score, AccuracyIsRounded) {
  ScratchDir dir;
  std::string record =
      "qvdata 1\ntable\tt.csv\ncolumn\t1\tinput\tx\t0\t1\ncolumn\t2\tclass\tc\nclass\t0\nclass\t1\n"
      "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t2\t2\ntraining\t4\ntest\tt.csv\t3\n"
      "row\t1\t2\t0\nrow\t2\t3\t1\nrow\t3\t4\t1\n";
  write_scored(dir, "t", record, {{9, 1}, {1, 9}, {6, 5.999}},
               {{"1", "9.000"}, {"1", "1.000"}, {"2", "1.000"}, {"2", "9.000"}, {"3", "6.000"}, {"3", "5.999"}});
  EXPECT_EQ(run_qvdata(dir, {"score", "t"}).output.substr(0, 26), "accuracy: 0.6667 (2 of 3)\n");
  EXPECT_EQ(run_qvdata(dir, {"score", "t", "--format=tsv"}).output.substr(0, 22), "accuracy\t0.666667\t2\t3\n");
}

// Two numeric targets, scaled from [2, 6] and [-1, 1] to [0.1, 0.9]. An
// output o is printed as 10 o and means low + (o - 0.1) * (high - low) / 0.8.
const char* const numeric_record =
    "qvdata 1\n"
    "table\tsums.csv\n"
    "column\t1\tinput\tx\t0\t4\n"
    "column\t2\ttarget\ty\t2\t6\n"
    "column\t3\ttarget\tz\t-1\t1\n"
    "targets\t0.1\t0.9\n"
    "scaled\tyes\n"
    "network\t1\t3\t2\n"
    "training\t8\n"
    "test\tsums.csv\t3\n"
    "row\t1\t2\t3\t0\n"
    "row\t2\t5\t5.5\t-0.5\n"
    "row\t3\t6\t2\t1\n";

const Outputs numeric_outputs = {{3, 5}, {7, 4}, {1, 9}};
const Rows numeric_rows = {{"1", "3.000"}, {"1", "5.000"}, {"2", "7.000"},
                           {"2", "4.000"}, {"3", "1.000"}, {"3", "9.000"}};

TEST(Score, NumericTargetsInTheTablesUnits) {
  ScratchDir dir;
  // y: 3.000 means 0.3, so 2 + 0.2 * 5 = 3 (error 0); 7.000 means 0.7, 2 +
  // 0.6 * 5 = 5 (error -0.5); 1.000 means 0.1, 2 (error 0). rmse =
  // sqrt(0.25 / 3) = 0.288675.
  // z: 5.000 means 0.5, -1 + 0.4 * 2.5 = 0 (error 0); 4.000 means -0.25
  // (error 0.25); 9.000 means 1 (error 0). rmse = sqrt(0.0625 / 3) =
  // 0.144338.
  write_scored(dir, "s", numeric_record, numeric_outputs, numeric_rows);
  Result text = run_qvdata(dir, {"score", "s"});
  EXPECT_EQ(text.exit_status, 0);
  EXPECT_EQ(text.output, "rmse: y 0.2887\nrmse: z 0.1443\nnot a number: 0 of 3 datasets\n");
  Result tsv = run_qvdata(dir, {"score", "s", "--format", "tsv"});
  EXPECT_EQ(tsv.output, "rmse\ty\t0.288675\nrmse\tz\t0.144338\nnot_a_number\t0\n");
}

// Unscaled targets are the outputs themselves.
TEST(Score, UnscaledTargetsAreTheOutputs) {
  ScratchDir dir;
  std::string record =
      "qvdata 1\ntable\tp.csv\ncolumn\t1\tinput\tx\t0\t1\ncolumn\t2\ttarget\tp\t0.2\t0.8\n"
      "targets\t0.1\t0.9\nscaled\tno\nnetwork\t1\t2\t1\ntraining\t5\ntest\tp.csv\t2\n"
      "row\t1\t7\t0.25\nrow\t2\t8\t0.5\n";
  // Errors 0.05 and -0.1: rmse = sqrt((0.0025 + 0.01) / 2) = 0.079057.
  write_scored(dir, "p", record, {{3}, {4}}, {{"1", "3.000"}, {"2", "4.000"}});
  EXPECT_EQ(run_qvdata(dir, {"score", "p"}).output, "rmse: p 0.0791\nnot a number: 0 of 2 datasets\n");
}

// A NAME with a tab in it is shown with \t, never raw.
TEST(Score, NameIsShownVisibly) {
  ScratchDir dir;
  Result result = run_qvdata(dir, {"score", "a\tb"});
  EXPECT_EQ(result.errors, "a\\tb.qvdata: error: cannot be read: No such file or directory\n");
  EXPECT_EQ(result.exit_status, 1);
}

// A results table, record, parameter file, weight file or dataset file
// that is a FIFO is left unread: reading it would wait for a writer.
TEST(Score, FifosAreLeftUnread) {
  for (const char* fifo : {"f_test.out", "f.qvdata", "f_test.Par", "FinalWeights.dat", "f_test.dat"}) {
    ScratchDir dir;
    write_scored(dir, "f", class_record, class_outputs, class_rows);
    std::filesystem::remove(dir.file(fifo));
    ASSERT_EQ(::mkfifo(dir.file(fifo).c_str(), 0644), 0);
    Result result = run_qvdata(dir, {"score", "f"});
    EXPECT_EQ(result.output, "") << fifo;
    EXPECT_EQ(result.errors, std::string(fifo) +
                                 ": error: is a FIFO, which is left unread: reading it would wait for a writer and "
                                 "take what it sends\n")
        << fifo;
    EXPECT_EQ(result.exit_status, 1) << fifo;
  }
}

// The confusion matrix lines up by the columns a name takes as shown: 'é'
// in two bytes takes one, the wide '日本' in six takes four, and the tab of
// 'a\tb' shows as the two characters of its escape.
TEST(Score, MatrixLinesUpByShownColumns) {
  std::string record = class_record;
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"\tred", "\t\xc3\xa9"},
                                 {"\tgreen", "\t\xe6\x97\xa5\xe6\x9c\xac"},
                                 {"\tblue sky", "\ta\\tb"}})
    for (std::size_t at; (at = record.find(from + "\n")) != std::string::npos;) record.replace(at, from.size(), to);
  ScratchDir dir;
  write_scored(dir, "f", record, class_outputs, class_rows);
  Result result = run_qvdata(dir, {"score", "f"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "accuracy: 0.8000 (4 of 5)\n"
            "confusion: the true class in rows, the predicted class in columns\n"
            "      \xc3\xa9  \xe6\x97\xa5\xe6\x9c\xac  a\\tb  (none)\n"
            "\xc3\xa9     2     0     0       0\n"
            "\xe6\x97\xa5\xe6\x9c\xac  0     1     1       0\n"
            "a\\tb  0     0     1       0\n"
            "not a number: 0 of 5 datasets\n");
}

// The lines of --format tsv as man/qvdata.1 gives them, by their first
// field: the number of fields of each (".BI accuracy\et ACCURACY \et RIGHT
// \et ALL" is four).
std::map<std::string, std::size_t> documented_tsv_lines() {
  std::ifstream page(EXAMPLES_DIR "/../man/qvdata.1");
  std::map<std::string, std::size_t> lines;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    if (line == ".B \\-\\-format tsv")
      inside = true;
    else if (inside && (line.starts_with(".TP") || line.starts_with(".SH")))
      break;
    if (!inside || !line.starts_with(".BI ")) continue;
    std::string text = line.substr(4);
    if (std::size_t end = text.find("\\fR"); end != std::string::npos) text.resize(end);
    std::erase(text, ' ');
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
      std::size_t tab = text.find("\\et", at);
      fields.push_back(text.substr(at, tab - at));
      if (tab == std::string::npos) break;
      at = tab + 3;
    }
    lines[fields.front()] = fields.size();
  }
  return lines;
}

// Every line that score --format tsv writes, for classes and for numeric
// targets, is a line the man page gives, with its fields: a column added to
// one without the page fails here.
TEST(Score, TabSeparatedLinesAreTheManPages) {
  const std::map<std::string, std::size_t> documented = documented_tsv_lines();
  ASSERT_EQ(documented.size(), 4u) << "the man page's --format tsv paragraph is not found whole";
  ScratchDir dir;
  write_scored(dir, "f", class_record, class_outputs, class_rows);
  ScratchDir numeric_dir;
  write_scored(numeric_dir, "s", numeric_record, numeric_outputs, numeric_rows);
  std::set<std::string> written;
  for (const auto& [where, name] : {std::pair<const ScratchDir*, const char*>{&dir, "f"}, {&numeric_dir, "s"}}) {
    Result result = run_qvdata(*where, {"score", name, "--format", "tsv"});
    ASSERT_EQ(result.exit_status, 0) << result.errors;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
      const std::string key = line.substr(0, line.find('\t'));
      written.insert(key);
      ASSERT_TRUE(documented.contains(key)) << "not in the man page: " << line;
      EXPECT_EQ(static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1, documented.at(key)) << line;
    }
  }
  EXPECT_EQ(written.size(), documented.size());
}

struct Mismatch {
  const char* name;
  std::string record;   // empty: no such file
  std::string results;  // empty: no such file
  const char* errors;
};

class MismatchTest : public testing::TestWithParam<Mismatch> {};

TEST_P(MismatchTest, IsRefusedWithStatus1) {
  const Mismatch& m = GetParam();
  ScratchDir dir;
  if (!m.record.empty()) dir.write("f.qvdata", m.record);
  if (!m.results.empty()) dir.write("f_test.out", m.results);
  const auto before = snapshot(dir);
  Result result = run_qvdata(dir, {"score", "f"});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, m.errors);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(snapshot(dir), before);
}

void PrintTo(const Mismatch& m, std::ostream* out) { *out << m.name; }

std::vector<std::pair<std::string, std::string>> without_last(std::vector<std::pair<std::string, std::string>> rows) {
  rows.pop_back();
  return rows;
}

std::vector<std::pair<std::string, std::string>> with_label(std::vector<std::pair<std::string, std::string>> rows,
                                                            std::size_t row, const std::string& label) {
  rows[row].first = label;
  return rows;
}

std::vector<std::pair<std::string, std::string>> with_value(std::vector<std::pair<std::string, std::string>> rows,
                                                            std::size_t row, const std::string& value) {
  rows[row].second = value;
  return rows;
}

std::string with_record_line(std::string record, const std::string& line, const std::string& replacement) {
  return record.replace(record.find(line + "\n"), line.size(), replacement);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MismatchTest,
    testing::Values(
        Mismatch{"no_record", "", results_table(class_rows),
                 "f.qvdata: error: cannot be read: No such file or directory\n"},
        Mismatch{"no_results", class_record, "", "f_test.out: error: cannot be read: No such file or directory\n"},
        Mismatch{"a_row_too_few", class_record, results_table(without_last(class_rows)),
                 "f_test.out: error: it holds 14 rows, but f.qvdata's 5 test rows with 3 outputs each make 15; run "
                 "Vosmerk on f_test.Par again\n"},
        Mismatch{"a_label_of_another_row", class_record, results_table(with_label(class_rows, 4, "3")),
                 "f_test.out:9: error: the label is '3', but the row belongs to test row 2: the results are not "
                 "those of f_test.dat\n"},
        Mismatch{"not_a_results_table", class_record, "1 2 3\n",
                 "f_test.out:1: error: it does not begin with the heading of Vosmerk's results table\n"},
        Mismatch{"a_row_of_another_layout", class_record, results_table(class_rows) + "       1          10.0\r\n",
                 "f_test.out:20: error: the line is not a row of Vosmerk's results table\n"},
        Mismatch{"a_record_of_another_kind", "qvdata 3\n", results_table(class_rows),
                 "f.qvdata: error: line 1: its first line is not \"qvdata 2\" (nor \"qvdata 1\")\n"},
        // Tampered results: a field that is neither the table's fixed field
        // nor NaN is not Vosmerk's.
        Mismatch{"a_field_of_letters", class_record, results_table(with_value(class_rows, 0, "abcde")),
                 "f_test.out:5: error: not a results row of Vosmerk: its output field ' abcde' is neither a number "
                 "of the table's form nor NaN\n"},
        Mismatch{"a_field_of_asterisks", class_record, results_table(with_value(class_rows, 3, "*****")),
                 "f_test.out:8: error: not a results row of Vosmerk: its output field ' *****' is neither a number "
                 "of the table's form nor NaN\n"},
        Mismatch{"a_field_with_a_nul_byte", class_record,
                 results_table(with_value(class_rows, 14, std::string("1.0\0\0", 5))),
                 "f_test.out:19: error: not a results row of Vosmerk: its output field ' 1.0\\x00\\x00' is neither a "
                 "number of the table's form nor NaN\n"},
        Mismatch{"a_value_beyond_every_double", class_record, results_table(with_value(class_rows, 1, "1e999")),
                 "f_test.out:6: error: not a results row of Vosmerk: its output field ' 1e999' is neither a number "
                 "of the table's form nor NaN\n"},
        Mismatch{"a_value_of_two_decimals", class_record, results_table(with_value(class_rows, 2, "1.50")),
                 "f_test.out:7: error: not a results row of Vosmerk: its output field '  1.50' is neither a number "
                 "of the table's form nor NaN\n"},
        Mismatch{"a_value_in_the_wrong_place", class_record, results_table(with_value(class_rows, 2, "1.500 ")),
                 "f_test.out:7: error: not a results row of Vosmerk: its output field '1.500 ' is neither a number "
                 "of the table's form nor NaN\n"},
        // A record whose classes do not hold its test rows' classes, or name
        // one twice, is no record of an import.
        Mismatch{"a_true_class_outside_the_classes",
                 with_record_line(class_record, "row\t3\t9\tblue sky", "row\t3\t9\tpurple"), results_table(class_rows),
                 "f.qvdata: error: line 15: the true class 'purple' is not among its classes\n"},
        Mismatch{"a_class_named_twice", with_record_line(class_record, "class\tblue sky", "class\tred"),
                 results_table(class_rows), "f.qvdata: error: line 7: the class 'red' is named twice\n"},
        Mismatch{"new_rows_without_true_values",
                 "qvdata 1\ntable\tflowers.csv\ncolumn\t1\tinput\tlength\t1\t7\nclass\tred\nclass\tgreen\n"
                 "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t4\t2\ntraining\t0\ntest\tnew.csv\t1\nrow\t1\t2\n",
                 results_table({{"1", "1.000"}, {"1", "2.000"}}),
                 "f.qvdata: error: its test rows are new rows without their true values: there is nothing to score "
                 "them against\n"}),
    [](const testing::TestParamInfo<Mismatch>& m) { return std::string(m.param.name); });

// --- The weights the results were made with -----------------------------------

// One change to the files of a scored run of class_record, after Vosmerk's
// run: the score is refused with exactly these errors and changes no file.
struct ModelFault {
  const char* name;
  void (*change)(const ScratchDir& dir);
  std::string errors;
};

void PrintTo(const ModelFault& m, std::ostream* out) { *out << m.name; }

class ModelFaultTest : public testing::TestWithParam<ModelFault> {};

TEST_P(ModelFaultTest, IsRefusedWithStatus1) {
  const ModelFault& m = GetParam();
  ScratchDir dir;
  write_scored(dir, "f", class_record, class_outputs, class_rows);
  m.change(dir);
  const auto before = snapshot(dir);
  Result result = run_qvdata(dir, {"score", "f"});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors, m.errors);
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_EQ(snapshot(dir), before);
}

void replace_in(const ScratchDir& dir, const std::string& file, const std::string& from, const std::string& to) {
  std::string text = dir.read(file);
  text.replace(text.find(from), from.size(), to);
  dir.write(file, text);
}

// A second import of six test rows, whose network is 1-6-3: its prediction
// run writes FinalWeights.dat over the first's.
void second_import(const ScratchDir& dir) {
  write_prediction_run(dir, "g", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
}

const char* const second_record =
    "qvdata 1\ntable\tg.csv\ncolumn\t1\tinput\tx\t0\t1\ncolumn\t2\tclass\tc\nclass\ta\nclass\tb\nclass\tc\n"
    "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t6\t3\ntraining\t9\ntest\tg.csv\t0\n";

// The rows of 1-6-3 read for 1-5-3: the five hidden rows of one value are
// lines 1 to 5; output neuron 1's row of five takes line 6, the sixth hidden
// row, and four of line 7's six values. 1-5-3 needs 5 + 15 + 5 + 3 = 28
// values, the file holds 6 + 18 + 6 + 3 = 33.
const char* const another_shape =
    "FinalWeights.dat:7: error: it holds 33 values, but the shape 1-5-3 (1 input, 5 hidden, 3 outputs) of f_test.Par "
    "needs 28: the row of output neuron 1 (5 values) ends inside line 7, which holds 2 more values; these are not the "
    "weights of f's network\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ModelFaultTest,
    testing::Values(
        ModelFault{"no_parameter_file", [](const ScratchDir& dir) { std::filesystem::remove(dir.file("f_test.Par")); },
                   "f_test.Par: error: cannot be read: No such file or directory\n"},
        ModelFault{"no_weight_file",
                   [](const ScratchDir& dir) { std::filesystem::remove(dir.file("FinalWeights.dat")); },
                   "FinalWeights.dat: error: cannot be read: No such file or directory\n"},
        ModelFault{"no_dataset_file", [](const ScratchDir& dir) { std::filesystem::remove(dir.file("f_test.dat")); },
                   "f_test.dat: error: cannot be read: No such file or directory\n"},
        ModelFault{"a_network_of_other_outputs",
                   [](const ScratchDir& dir) { replace_in(dir, "f_test.Par", "3 'outputs'", "2 'outputs'"); },
                   "f_test.Par: error: its network 1-5-2 does not have the 1 input and 3 outputs of f.qvdata's 1-4-3: "
                   "run the import again\n"},
        ModelFault{"a_network_without_hidden_neurons",
                   [](const ScratchDir& dir) { replace_in(dir, "f_test.Par", "5 'hidden'", "0 'hidden'"); },
                   "f_test.Par: error: its network 1-0-3 has no hidden neuron\n"},
        ModelFault{"another_count_of_datasets",
                   [](const ScratchDir& dir) { replace_in(dir, "f_test.Par", "5 'datasets'", "4 'datasets'"); },
                   "f_test.Par: error: it gives 4 datasets, but f.qvdata holds 5 test rows: run the import again\n"},
        ModelFault{"weights_of_another_import",
                   [](const ScratchDir& dir) {
                     second_import(dir);
                     dir.write("g.qvdata", second_record);
                   },
                   (std::string(another_shape) +
                    "FinalWeights.dat:1: note: its rows fit g.qvdata's 1-6-3: they look like the weights of that "
                    "import's network, whose training writes the same weight file; train this network again, or keep "
                    "each import in a directory of its own\n")},
        ModelFault{"weights_of_another_shape", second_import, another_shape},
        // A model of the same shape, or the weights trained again since:
        // test row 3's second output is now 2.5.
        ModelFault{"weights_of_the_same_shape",
                   [](const ScratchDir& dir) {
                     Outputs outputs = class_outputs;
                     outputs[2][1] = 2.5;
                     write_prediction_run(dir, "f", outputs);
                   },
                   "f_test.out:12: error: f_test.out was not made with FinalWeights.dat as it is now: run Vosmerk on "
                   "f_test.Par again\n"
                   "f_test.out:12: note: the line shows ' 2.000', where those weights give ' 2.500' for test row 3\n"},
        // No weights make an output that is not a number.
        ModelFault{
            "an_output_that_is_not_a_number",
            [](const ScratchDir& dir) { dir.write("f_test.out", results_table(with_value(class_rows, 13, "NaN"))); },
            "f_test.out:18: error: f_test.out was not made with FinalWeights.dat as it is now: run Vosmerk on "
            "f_test.Par again\n"
            "f_test.out:18: note: the line shows '   NaN', where those weights give ' 9.000' for test row 5\n"},
        ModelFault{
            "a_weight_that_is_no_number",
            [](const ScratchDir& dir) { replace_in(dir, "FinalWeights.dat", " 40\n 40\n 40\n", " 40\n 40\n 4x0\n"); },
            "FinalWeights.dat:3: error: its rows do not fit the shape 1-5-3 (1 input, 5 hidden, 3 outputs) of "
            "f_test.Par: the row of hidden neuron 3 (1 value) holds a value that is no number\n"}),
    [](const testing::TestParamInfo<ModelFault>& m) { return std::string(m.param.name); });

// The names inside NAME_test.Par are those of NAME's directory, where
// Vosmerk ran.
TEST(Score, ReadsTheModelInNamesDirectory) {
  ScratchDir dir;
  std::filesystem::create_directory(dir.file("sub"));
  ScratchDir inner;
  write_scored(inner, "f", class_record, class_outputs, class_rows);
  for (const auto& entry : std::filesystem::directory_iterator(inner.path()))
    std::filesystem::copy(entry.path(), dir.file("sub") / entry.path().filename());
  Result result = run_qvdata(dir, {"score", "sub/f"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output.substr(0, 26), "accuracy: 0.8000 (4 of 5)\n");
}

}  // namespace
