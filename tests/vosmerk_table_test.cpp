// The results table of Vosmerk on hand-made weight and dataset files: the
// worked columns of the table, labels as stored, outputs of exactly 1 and
// too small to show, several outputs per dataset, datasets in any record
// layout, and the shapes with a count of zero or below.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"
#include "vosmerk_run_expectations.h"

namespace {

using namespace predict_test;
using test_support::Result;
using test_support::run_program;
using test_support::ScratchDir;

// Two inputs, one hidden neuron, three outputs. The hidden neuron sees input
// 1 alone: h = logistic(x1). Output 1 has u2 = 100 and output 2 has u2 = -100,
// both with v = 0; output 3 is logistic(2h - 1).
const std::string three_output_weights = lines({"1.0 0.0", "0.0", "0.0", "2.0", "0.0", "100.0 -100.0 -1.0"});

PredictionParameters three_output_parameters() {
  PredictionParameters parameters;
  parameters.inputs = 2;
  parameters.hidden = 1;
  parameters.outputs = 3;
  parameters.datasets = 3;
  return parameters;
}

// Worked by hand for the weights above:
// - 1/(1 + exp(-100)): exp(-100) is far below half an ulp of 1, so the
//   output is exactly 1.0 and prints 10.000, filling all six columns.
// - 1/(1 + exp(100)) is about 3.7e-44, a single denormal; ten times it is
//   still far below 0.0005 and prints 0.000.
// - x1 = 0: h = 1/(1+1) = 0.5 exactly, 2h - 1 = 0, output 0.5, 5.000.
// - x1 = 100: h = 1.0 exactly, 2h - 1 = 1, output 1/(1+e^-1) = 0.73105858,
//   ten times 7.3105858, 7.311 (the nearest tie, 7.3105, is 8.6e-5 away,
//   hundreds of single ulps).
// - x1 = -100: h is about 3.7e-44, 2h - 1 rounds to -1 exactly, output
//   1/(1+e) = 0.26894142, ten times 2.6894142, 2.689.
const std::string three_output_echoes =
    records({zero_field + zero_field + "A         ", hundred_field + zero_field + "LongLabel1",
             minus_hundred_field + five_field + "two words "});
const std::string three_output_rows = table_row("A", "10.000") + table_row("A", " 0.000") + table_row("A", " 5.000") +
                                      table_row("LongLabel1", "10.000") + table_row("LongLabel1", " 0.000") +
                                      table_row("LongLabel1", " 7.311") + table_row("two words", "10.000") +
                                      table_row("two words", " 0.000") + table_row("two words", " 2.689");

struct DatasetLayout {
  const char* name;
  std::string datasets;  // the same three datasets, however written
};

void PrintTo(const DatasetLayout& tested, std::ostream* out) { *out << tested.name; }

class DatasetLayoutTest : public testing::TestWithParam<DatasetLayout> {};

TEST_P(DatasetLayoutTest, GivesTheWorkedTableOnConsoleAndInResultsFile) {
  ScratchDir dir;
  PredictionParameters parameters = three_output_parameters();
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("weights.dat", three_output_weights);
  dir.write("datasets.dat", GetParam().datasets);

  Result run = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            parameters.console_before_datasets() + three_output_echoes + table_heading() + three_output_rows);
  EXPECT_EQ(dir.read("results.dat"), table_heading() + three_output_rows);
}

INSTANTIATE_TEST_SUITE_P(
    Vosmerk, DatasetLayoutTest,
    testing::Values(
        // A label longer than 10 characters keeps its first 10; what follows
        // the label on its record is skipped; a label with a blank is quoted.
        DatasetLayout{"OneRecordEach", lines({"0 0 A", "100 0 LongLabel12345 ignored 7", "-100 5 'two words'"})},
        DatasetLayout{"EveryValueOnItsOwnRecord",
                      lines({"0", "0", "A", "100", "0", "LongLabel12345", "-100", "5", "'two words'"})},
        DatasetLayout{"BlankRecordsCommasAndTabs",
                      lines({"0,", "", "0,A", "100\t0", "", "  LongLabel12345,junk/", "-100 , 5", "'two words' 9 9"})},
        DatasetLayout{"QuotedLabelAcrossRecords", lines({"0 0 A", "100 0 LongLabel12345", "-100 5 'two wo", "rds'"})},
        DatasetLayout{"RepeatFactorAndQuotationMarks",
                      lines({"2*0 A", "1E2 0.0 LongLabel12345", "-1.0e2 5. \"two words\""})}),
    [](const testing::TestParamInfo<DatasetLayout>& case_info) { return std::string(case_info.param.name); });

// Shapes and counts of zero or below: nothing is checked, their loops do
// not run, and every weight read still takes its record.
struct ShapeCase {
  const char* name;
  std::int32_t inputs, hidden, outputs, datasets;
  std::string weights;  // complete for the shape; its last record is needed
  std::string datasets_text;
  std::string echoes;
  std::string rows;
};

void PrintTo(const ShapeCase& tested, std::ostream* out) { *out << tested.name; }

PredictionParameters parameters_of(const ShapeCase& shape) {
  PredictionParameters parameters;
  parameters.inputs = shape.inputs;
  parameters.hidden = shape.hidden;
  parameters.outputs = shape.outputs;
  parameters.datasets = shape.datasets;
  return parameters;
}

// The weight file without its last record.
std::string without_last_record(const std::string& text) {
  std::size_t end = text.rfind('\n', text.size() - 2);
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

const ShapeCase shape_cases[] = {
    // No dataset is read or echoed; the weights are read and the table is its heading.
    {"ZeroDatasets", 2, 1, 3, 0, three_output_weights, "", "", ""},
    {"NegativeDatasets", 2, 1, 3, -2, three_output_weights, "0 0 never read\n", "", ""},
    // Datasets and weights are read (the u2 row is an empty record); no rows.
    {"ZeroOutputs", 2, 1, 0, 2, lines({"1 0", "0", ""}), lines({"0 0 A", "100 0 B"}),
     records({zero_field + zero_field + "A         ", hundred_field + zero_field + "B         "}), ""},
    // Each output's net input is its u2 weight alone: 1/(1+e^-100) = 1 and
    // 1/(1+e^0) = 0.5 for every dataset. The output rows and the u1 row
    // are empty records.
    {"ZeroHidden", 2, 0, 2, 2, lines({"", "", "", "100 0"}), lines({"0 0 A", "100 0 B"}),
     records({zero_field + zero_field + "A         ", hundred_field + zero_field + "B         "}),
     table_row("A", "10.000") + table_row("A", " 5.000") + table_row("B", "10.000") + table_row("B", " 5.000")},
    // Each dataset read takes only the label, which then opens its echo
    // behind one blank; h = 1/(1+e^0) = 0.5, the output's net input
    // 2 * 0.5 - 1 = 0, the output 0.5.
    {"ZeroInputs", 0, 1, 1, 2, lines({"", "2", "0", "-1"}), lines({"A 1 2", "B"}),
     records({" A         ", " B         "}), table_row("A", " 5.000") + table_row("B", " 5.000")},
    // A net input of -1000 overflows the exponential of its negation; the
    // run goes on with the output 1/(1 + infinity) = 0. One of +1000 gives 1.
    {"ExponentialBeyondDoubleRange", 1, 0, 2, 1, lines({"", "", "", "-1000 1000"}), lines({"3 only"}),
     records({"   3.000000    only      "}), table_row("only", " 0.000") + table_row("only", "10.000")},
};

class ShapeTest : public testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeTest, CompleteWeightFileGivesTheTable) {
  const ShapeCase& shape = GetParam();
  ScratchDir dir;
  PredictionParameters parameters = parameters_of(shape);
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("weights.dat", shape.weights);
  dir.write("datasets.dat", shape.datasets_text);

  Result run = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, parameters.console_before_datasets() + shape.echoes + table_heading() + shape.rows);
  EXPECT_EQ(dir.read("results.dat"), table_heading() + shape.rows);
}

TEST_P(ShapeTest, WeightFileShortByOneRecordEndsAfterTheEchoes) {
  const ShapeCase& shape = GetParam();
  ScratchDir dir;
  PredictionParameters parameters = parameters_of(shape);
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("weights.dat", without_last_record(shape.weights));
  dir.write("datasets.dat", shape.datasets_text);

  Result run = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  EXPECT_EQ(run.errors, "forrtl: severe (24): end-of-file during read, unit 2, file " + dir.file("weights.dat") + "\n");
  EXPECT_EQ(run.exit_status, 24);
  EXPECT_EQ(run.output, parameters.console_before_datasets() + shape.echoes);
  // Connected, so created, but never written.
  ASSERT_TRUE(dir.exists("results.dat"));
  EXPECT_EQ(dir.read("results.dat"), "");
}

INSTANTIATE_TEST_SUITE_P(Vosmerk, ShapeTest, testing::ValuesIn(shape_cases),
                         [](const testing::TestParamInfo<ShapeCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// Only the first NH + NO + 2 reads' worth of the weight file is used, and
// only ND datasets are read.
TEST(VosmerkInputs, ValuesAfterTheLastWeightRowAndDatasetAreNeverRead) {
  ScratchDir dir;
  PredictionParameters parameters = three_output_parameters();
  dir.write("Vosmerk.Par", parameters.file_text() + "never read\n");
  dir.write("weights.dat", three_output_weights + "not a number )\n");
  dir.write("datasets.dat", lines({"0 0 A", "100 0 LongLabel12345", "-100 5 'two words'", ") not a dataset"}));

  Result run = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output,
            parameters.console_before_datasets() + three_output_echoes + table_heading() + three_output_rows);
}

// The typed name is used without its leading and trailing blanks.
TEST(VosmerkDialogue, TypedNameWithBlanksConnectsTheBareName) {
  ScratchDir dir;
  PredictionParameters parameters = three_output_parameters();
  parameters.datasets = 0;
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("weights.dat", three_output_weights);
  dir.write("datasets.dat", "");

  Result run = run_program(dir, VOSMERK_PATH, "  Vosmerk.Par   \r\n");

  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, parameters.console_before_datasets() + table_heading());
}

// An existing results file holds only the new table afterwards.
TEST(VosmerkResultsFile, OldContentsAreReplacedByTheTable) {
  ScratchDir dir;
  PredictionParameters parameters = three_output_parameters();
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("weights.dat", three_output_weights);
  dir.write("datasets.dat", lines({"0 0 A", "100 0 LongLabel12345", "-100 5 'two words'"}));
  dir.write("results.dat", std::string(5000, 'x') + "\r\n");

  Result run = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(dir.read("results.dat"), table_heading() + three_output_rows);
}

}  // namespace
