// qvdata predict: the predictions for new rows of records written by hand
// and networks built for them (score_model.h): each row's class by the one
// rule, as worked out by hand from the outputs the network was built to
// give; each output against the plain forward pass of the weights
// (reference_forward_pass.h) in the shortest text of its single, and each
// numeric target by the score's formula written out here; how the columns
// of the new table are found (by name, every column in order, the inputs
// alone), the identifier, bad rows, clashing names, quoting, OUT.csv; the
// weight check; text columns and missing values, against a network of
// weights chosen by hand, each row's input neurons worked out by hand; and
// the predictions of a trained iris network and of the text columns'
// network against Vosmerk's table of the same rows.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "qvcheck_test_files.h"
#include "qvdata_run.h"
#include "reference_forward_pass.h"
#include "score_model.h"
#include "usage_case.h"

namespace {

using check_test::snapshot;
using data_test::run_qvdata;
using score_test::prediction_run_files;
using score_test::write_prediction_run;
using test_support::Result;
using test_support::ScratchDir;

using Outputs = std::vector<std::vector<double>>;

template <class Real>
std::string shortest(Real value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The outputs of a weight file's network for one row of inputs, by the
// plain forward pass: the file's values read as singles, in its rows.
std::vector<float> reference_outputs(const std::string& weight_text, int inputs, int hidden, int outputs,
                                     const std::vector<float>& x) {
  std::vector<float> values;
  for (const std::string& word : words_of(weight_text)) values.push_back(std::strtof(word.c_str(), nullptr));
  const auto at = [&](std::size_t i) { return values.at(i); };
  const std::size_t h = static_cast<std::size_t>(hidden);
  const std::size_t n = static_cast<std::size_t>(inputs);
  const std::size_t o = static_cast<std::size_t>(outputs);
  std::vector<float> hidden_outputs, output_values;
  test_support::reference_forward_pass(
      x, inputs, hidden, outputs, [&](std::size_t i, std::size_t k) { return at(k * n + i); },
      [&](std::size_t k, std::size_t j) { return at(h * n + j * h + k); },
      [&](std::size_t k) { return at(h * n + o * h + k); }, [&](std::size_t j) { return at(h * n + o * h + h + j); },
      hidden_outputs, output_values);
  return output_values;
}

// --- Classes ------------------------------------------------------------------

// A table of a name, an input x and a class; x was not scaled.
const char* const class_record =
    "qvdata 1\n"
    "table\tflowers.csv\n"
    "column\t1\tignored\tname\n"
    "column\t2\tinput\tx\t1\t5\n"
    "column\t3\tclass\tkind\n"
    "class\tred\n"
    "class\tgreen\n"
    "class\tblue sky\n"
    "targets\t0.1\t0.9\n"
    "scaled\tno\n"
    "network\t1\t5\t3\n"
    "training\t20\n"
    "test\tflowers.csv\t0\n";

// Ten times each output for x = 1 to 5, as the network is built to give
// them, and the class of each by hand: 1 red; 2 blue sky; 3 blue sky; 4 a
// tie of green and blue sky (green, the first); 5 red and green, which
// differ as singles (green's larger) but print alike as 9.000 (red, the
// first).
const Outputs class_outputs = {
    {8.912, 1.003, 0.517}, {0.1, 4.0, 4.001}, {0.0, 2.0, 9.999}, {0.2, 7.777, 7.777}, {9.0001, 9.0003, 1.0}};
const char* const class_of_x[] = {"", "red", "blue sky", "blue sky", "green", "red"};

const std::string class_weights = prediction_run_files("f", class_outputs).at("FinalWeights.dat");

// A line of predictions: the identifier, the class of x by hand, then the
// outputs of the plain forward pass for x.
std::string class_line(const std::string& id, int x) {
  std::string line = id + "," + class_of_x[x];
  for (float o : reference_outputs(class_weights, 1, 5, 3, {static_cast<float>(x)})) line += "," + shortest(o);
  return line + "\n";
}

const std::string class_heading = "row,class,red,green,blue sky\n";

// NAME.qvdata, NAME_test.Par and FinalWeights.dat of the class network.
void write_class_model(const ScratchDir& dir, const std::string& record = class_record) {
  dir.write("f.qvdata", record);
  write_prediction_run(dir, "f", class_outputs);
}

struct PredictCase {
  const char* name;
  std::string new_csv;
  std::vector<std::string> options;  // after "predict f new.csv"
  std::string output;
  std::string errors;
  int status = 0;
};

void PrintTo(const PredictCase& c, std::ostream* out) { *out << c.name; }

class ClassCase : public testing::TestWithParam<PredictCase> {};

TEST_P(ClassCase, PredictsAsWorkedOut) {
  const PredictCase& c = GetParam();
  ScratchDir dir;
  write_class_model(dir);
  dir.write("new.csv", c.new_csv);
  const auto before = snapshot(dir);
  std::vector<std::string> arguments{"predict", "f", "new.csv"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exit_status, c.status);
  EXPECT_EQ(snapshot(dir), before);
}

const char* const nothing_written_1 = "qvdata: nothing written: 1 error\n";

INSTANTIATE_TEST_SUITE_P(
    Table, ClassCase,
    testing::Values(
        // Without a header here, the import's columns in order, or its inputs alone.
        PredictCase{"every_column_in_order",
                    "a,1,red\nb,2,red\nc,3,green\nd,4,green\ne,5,red\n",
                    {},
                    class_heading + class_line("1", 1) + class_line("2", 2) + class_line("3", 3) + class_line("4", 4) +
                        class_line("5", 5),
                    ""},
        PredictCase{"the_inputs_alone",
                    "5\n4\n\n3\n",
                    {},
                    class_heading + class_line("1", 5) + class_line("2", 4) + class_line("3", 3),
                    ""},
        // The import's table had a header: the input by its name, anywhere.
        PredictCase{"inputs_by_name",
                    "kind,note,x\nred,\"a, b\",2\n,,1\n",
                    {},
                    class_heading + class_line("1", 2) + class_line("2", 1),
                    ""},
        PredictCase{"the_id_by_name",
                    "kind,note,x\nred,\"a, b\",2\n,\"say \"\"hi\"\"\",1\n",
                    {"--id", "note"},
                    "note,class,red,green,blue sky\n" + class_line("\"a, b\"", 2) + class_line("\"say \"\"hi\"\"\"", 1),
                    ""},
        // By its number, in a table without a header: the import's name.
        PredictCase{"the_id_by_number",
                    "rose,1,red\nsky,3,blue\n",
                    {"--id", "1"},
                    "name,class,red,green,blue sky\n" + class_line("rose", 1) + class_line("sky", 3),
                    ""},
        PredictCase{"tab_separated",
                    "x,name\n4,a\tb\n",
                    {"--format", "tsv", "--id", "name"},
                    "name\tclass\tred\tgreen\tblue sky\na\\tb\tgreen\t" +
                        [] {
                          std::string values;
                          for (float o : reference_outputs(class_weights, 1, 5, 3, {4.0f}))
                            values += (values.empty() ? "" : "\t") + shortest(o);
                          return values;
                        }() +
                        "\n",
                    ""},
        PredictCase{"a_decimal_comma",
                    "x;name\n2,0;a\n",
                    {"--decimal-comma", "--id", "name"},
                    "name,class,red,green,blue sky\n" + class_line("a", 2),
                    ""},
        // Bad rows: an error naming the row and the column, nothing written;
        // or left out, counted.
        PredictCase{"a_field_that_is_no_number",
                    "x\n1\nabc\n3\nfour\n",
                    {},
                    "",
                    "new.csv:3: error: row 2, field 1 (x) 'abc' is no number\n"
                    "new.csv:3: note: the same on 1 more line\n"
                    "qvdata: nothing written: 2 errors\n",
                    1},
        // The record is of a version before missing values: it has no value
        // to fill in.
        PredictCase{"an_empty_field",
                    "a,1,red\nb,,red\n",
                    {},
                    "",
                    "new.csv:2: error: row 2, field 2 (x) is missing, and f.qvdata gives no value for it (its import "
                    "left out such rows, or is of an earlier qvdata)\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"a_decimal_comma_not_given",
                    "x;name\n2,5;a\n",
                    {},
                    "",
                    "new.csv:2: error: row 1, field 1 (x) '2,5' is no number (for a decimal comma, give "
                    "--decimal-comma)\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"a_value_beyond_a_single",
                    "x\n1e39\n",
                    {},
                    "",
                    "new.csv:2: error: row 1, field 1 (x) '1e39' does not fit a single-precision number (at most "
                    "about 3.4E38)\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"bad_rows_left_out",
                    "x\n1\nabc\n3\nfour\n5\n",
                    {"--skip-bad-rows"},
                    class_heading + class_line("1", 1) + class_line("3", 3) + class_line("5", 5),
                    "new.csv:3: note: 2 rows left out (--skip-bad-rows), the first: row 2, field 1 (x) 'abc' is no "
                    "number\n"},
        PredictCase{"every_row_left_out",
                    "x\nabc\n",
                    {"--skip-bad-rows"},
                    "",
                    "new.csv:2: note: 1 row left out (--skip-bad-rows), the first: row 1, field 1 (x) 'abc' is no "
                    "number\nnew.csv: error: no row is left to predict\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"a_row_of_other_fields",
                    "x,y\n1,2\n3\n",
                    {},
                    "",
                    "new.csv:3: error: row 2 has 1 field, but the table has 2 columns (separator ',')\n" +
                        std::string(nothing_written_1),
                    1},
        // Values outside the training range [1, 5] of x are predicted, and
        // counted.
        // Values outside the training range [1, 5] of x are predicted, and
        // counted: x = 0 gives three outputs of 0.5, a tie (red); 9 gives
        // what 5 gives.
        PredictCase{"values_outside_the_training_range",
                    "x\n0\n2\n9\n",
                    {},
                    [] {
                      std::string text = class_heading;
                      for (const auto& [id, x, kind] : {std::tuple<const char*, float, const char*>{"1", 0.0f, "red"},
                                                        {"2", 2.0f, "blue sky"},
                                                        {"3", 9.0f, "red"}}) {
                        text += std::string(id) + "," + kind;
                        for (float o : reference_outputs(class_weights, 1, 5, 3, {x})) text += "," + shortest(o);
                        text += "\n";
                      }
                      return text;
                    }(),
                    "new.csv:2: note: 2 values lie outside the range of the training rows, the first in row 1, field "
                    "1 (x)\n"},
        // The columns that are not there.
        PredictCase{"no_column_of_the_inputs_name",
                    "length,kind\n1,red\n",
                    {},
                    "",
                    "new.csv:1: error: no column of the header line is named 'x', an input of the import\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"two_columns_of_the_inputs_name",
                    "x,x\n1,2\n",
                    {},
                    "",
                    "new.csv:1: error: 2 columns are named 'x', an input of the import: give the input one column\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"other_columns_without_a_header",
                    "1,2\n",
                    {},
                    "",
                    "new.csv: error: the table has 2 columns, but the import's table has 3 columns (or 1 input "
                    "alone, for new rows)\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"no_such_id_column",
                    "x\n1\n",
                    {"--id", "label"},
                    "",
                    "new.csv: error: --id label: no column of the header line is named 'label'\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"no_data_line",
                    "\n\n",
                    {},
                    "",
                    "new.csv: error: the file holds no data line, so there is no row to predict\n" +
                        std::string(nothing_written_1),
                    1},
        // The names of the predictions' columns are their own.
        PredictCase{"an_id_named_class",
                    "x,class\n1,a\n",
                    {"--id", "class"},
                    "",
                    "f.qvdata: error: the predictions would have two columns named 'class': the --id column and the "
                    "predicted class\n" +
                        std::string(nothing_written_1),
                    1},
        PredictCase{"an_id_named_as_a_class",
                    "x,green\n1,a\n",
                    {"--id", "green"},
                    "",
                    "f.qvdata: error: the predictions would have two columns named 'green': the --id column and the "
                    "output of the class 'green'\n" +
                        std::string(nothing_written_1),
                    1}),
    [](const testing::TestParamInfo<PredictCase>& c) { return std::string(c.param.name); });

std::string with_class(std::string record, const std::string& from, const std::string& to) {
  return record.replace(record.find("class\t" + from + "\n"), from.size() + 7, "class\t" + to + "\n");
}

// A class named "row" or "class" clashes with the identifier or the class
// column; a class whose name needs quotes gets them.
TEST(Predict, ClassNamesThatClashOrNeedQuotes) {
  for (const auto& [name, errors] :
       {std::pair<std::string, std::string>{"row",
                                            "f.qvdata: error: the predictions would have two columns named 'row': "
                                            "the rows' identifier and the output of the class 'row'\n"},
        {"class",
         "f.qvdata: error: the predictions would have two columns named 'class': the predicted class and the output "
         "of the class 'class'\n"}}) {
    ScratchDir dir;
    write_class_model(dir, with_class(class_record, "green", name));
    dir.write("new.csv", "x\n1\n");
    Result result = run_qvdata(dir, {"predict", "f", "new.csv"});
    EXPECT_EQ(result.output, "") << name;
    EXPECT_EQ(result.errors, errors + nothing_written_1) << name;
    EXPECT_EQ(result.exit_status, 1) << name;
  }
  ScratchDir dir;
  write_class_model(dir, with_class(class_record, "green", "say \"yes, no\""));
  dir.write("new.csv", "x\n4\n");
  Result result = run_qvdata(dir, {"predict", "f", "new.csv"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, "row,class,red,\"say \"\"yes, no\"\"\",blue sky\n" +
                               class_line("1", 4).replace(2, 5, "\"say \"\"yes, no\"\"\""));
}

// --- Numeric targets ----------------------------------------------------------

// Two targets, scaled from [2, 6] and [-1, 1] to [0.1, 0.9]; x scaled from
// [0, 1], so that x = 1, 2, 3 reach the network as they stand.
const char* const numeric_record =
    "qvdata 1\n"
    "table\tsums.csv\n"
    "column\t1\tinput\tx\t0\t1\n"
    "column\t2\ttarget\ty\t2\t6\n"
    "column\t3\ttarget\tz\t-1\t1\n"
    "targets\t0.1\t0.9\n"
    "scaled\tyes\n"
    "network\t1\t3\t2\n"
    "training\t8\n"
    "test\tsums.csv\t0\n";

// The target's value of an output o, as the score undoes the scaling: low
// + (o - 0.1) * (high - low) / (0.9 - 0.1), in double.
double target_value(float output, double low, double high) {
  return low + (static_cast<double>(output) - 0.1) * (high - low) / (0.9 - 0.1);
}

TEST(Predict, NumericTargetsInTheTablesUnits) {
  const Outputs outputs = {{3, 5}, {7, 4}, {1, 9}};
  ScratchDir dir;
  dir.write("s.qvdata", numeric_record);
  write_prediction_run(dir, "s", outputs);
  dir.write("new.csv", "x\n3\n1\n");
  Result result = run_qvdata(dir, {"predict", "s", "new.csv"});
  const std::string weights = prediction_run_files("s", outputs).at("FinalWeights.dat");
  std::string expected = "row,y,z\n";
  for (const auto& [id, x] : {std::pair<const char*, float>{"1", 3.0f}, {"2", 1.0f}}) {
    const std::vector<float> o = reference_outputs(weights, 1, 3, 2, {x});
    expected +=
        std::string(id) + "," + shortest(target_value(o[0], 2, 6)) + "," + shortest(target_value(o[1], -1, 1)) + "\n";
  }
  EXPECT_EQ(result.output, expected);
  // About 2 + (0.1 - 0.1) * 5 = 2 for x = 3, whose outputs print as 1 and 9.
  EXPECT_NEAR(std::stod(result.output.substr(10, result.output.find(',', 10) - 10)), 2.0, 1e-4);
  EXPECT_EQ(result.errors,
            "new.csv:2: note: 1 value lies outside the range of the training rows, the first in row 1, field 1 (x)\n");
  EXPECT_EQ(result.exit_status, 0);
}

// A target named as the identifier clashes with it.
TEST(Predict, ATargetNamedAsTheIdentifier) {
  std::string record = numeric_record;
  record.replace(record.find("target\tz"), 8, "target\trow");
  ScratchDir dir;
  dir.write("s.qvdata", record);
  write_prediction_run(dir, "s", {{3, 5}, {7, 4}, {1, 9}});
  dir.write("new.csv", "x\n1\n");
  Result result = run_qvdata(dir, {"predict", "s", "new.csv"});
  EXPECT_EQ(result.errors,
            "s.qvdata: error: the predictions would have two columns named 'row': the rows' identifier and the "
            "target 'row'\n" +
                std::string(nothing_written_1));
  EXPECT_EQ(result.exit_status, 1);
}

// --- Text columns and missing values -----------------------------------------------

// An import of an island (text), a bill (a number) and a sex (text), and a
// species to predict: island's categories Biscoe and Dream and one of its
// missing values; bill of [30, 50], whose missing values are its mean 40;
// sex's female and male, the training rows without a missing one; '-' a
// missing value besides the usual ones. Its 6 input neurons: Biscoe, Dream,
// island missing, bill, female, male.
const char* const text_record =
    "qvdata 2\ntable\tp.csv\nmissing-values\tfill\tNA\tNaN\t?\t-\n"
    "column\t1\ttext\tisland\ncategory\tBiscoe\ncategory\tDream\nmissing-category\n"
    "column\t2\tinput\tbill\t30\t50\t40\ncolumn\t3\ttext\tsex\ncategory\tfemale\ncategory\tmale\n"
    "column\t4\tclass\tspecies\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tyes\nnetwork\t6\t3\t2\n"
    "training\t10\ntest\t\t0\n";

// A 6-3-2 network of weights chosen by hand: the hidden rows, the output
// rows, the hidden biases, the output biases.
const char* const text_weights =
    " 2 -1 0 1.5 -0.5 0.5\n -1 2 1 -2 0.5 -0.5\n 0.5 0.5 -1.5 1 1 -1\n 3 -2 1\n -2 3 -1\n 0.1 -0.2 0.3\n"
    " -0.5 0.25\n";

void write_text_model(const ScratchDir& dir) {
  dir.write("p.qvdata", text_record);
  dir.write("FinalWeights.dat", text_weights);
  dir.write("p_test.Par",
            "FinalWeights.dat 'weight file'\np_test.dat 'dataset file'\np_test.out 'results file'\n6 'inputs'\n"
            "3 'hidden'\n2 'outputs'\n1 'datasets'\n");
}

// A new row's island, bill and sex; its input neurons, worked out by hand;
// and its class by the outputs the weights give (about 0.78 and 0.41 for
// the first row, 0.94 and 0.12, 0.48 and 0.74, 0.95 and 0.10, 0.74 and
// 0.47, 0.58 and 0.60).
struct TextRow {
  const char* fields;
  std::vector<float> inputs;
  const char* kind;
};

const TextRow dream{"Dream,45,male", {0, 1, 0, 0.75f, 0, 1}, "a"};
// bill missing: its mean, (40 - 30) / 20.
const TextRow biscoe_without_bill{"Biscoe,NA,female", {1, 0, 0, 0.5f, 1, 0}, "a"};
// island missing, its category of its own; sex missing, where the training
// rows had none: zeros, as a category they never had.
const TextRow missing_island_and_sex{"NA,30,-", {0, 0, 1, 0, 0, 0}, "b"};
// Torgersen never had: zeros; bill outside [30, 50].
const TextRow torgersen_beyond{"Torgersen,60,female", {0, 0, 0, 1.5f, 1, 0}, "a"};
const TextRow all_missing{"NA,NA,NA", {0, 0, 1, 0.5f, 0, 0}, "a"};
const TextRow torgersen{"Torgersen,30,female", {0, 0, 0, 0, 1, 0}, "b"};

// A line of predictions: the identifier, the class by hand, then the
// outputs of the plain forward pass for the row's inputs.
std::string text_line(const std::string& id, const TextRow& row) {
  std::string line = id + "," + row.kind;
  for (float o : reference_outputs(text_weights, 6, 3, 2, row.inputs)) line += "," + shortest(o);
  return line + "\n";
}

class TextCase : public testing::TestWithParam<PredictCase> {};

TEST_P(TextCase, PredictsAsWorkedOut) {
  const PredictCase& c = GetParam();
  ScratchDir dir;
  write_text_model(dir);
  dir.write("new.csv", c.new_csv);
  std::vector<std::string> arguments{"predict", "p", "new.csv"};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  Result result = run_qvdata(dir, arguments);
  EXPECT_EQ(result.output, c.output);
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exit_status, c.status);
}

const std::string text_heading = "row,class,a,b\n";

INSTANTIATE_TEST_SUITE_P(
    Table, TextCase,
    testing::Values(
        // Every note counts a value once: a missing value filled in, or a
        // category never had (a missing sex among them), and a bill beyond.
        PredictCase{"categories_and_missing_values",
                    "island,bill,sex\nDream,45,male\nBiscoe,NA,female\nNA,30,-\nTorgersen,60,female\n",
                    {},
                    text_heading + text_line("1", dream) + text_line("2", biscoe_without_bill) +
                        text_line("3", missing_island_and_sex) + text_line("4", torgersen_beyond),
                    "new.csv:3: note: 2 missing input values filled in"
                    " (a number's by the training rows' mean, a text's as a category of its own), "
                    "the first in row 2, field 2 (bill)\n"
                    "new.csv:5: note: 1 value lies outside the range of the training rows, the first in row 4, "
                    "field 2 (bill)\n"
                    "new.csv:4: note: 2 values are categories the training rows never had, taken as zeros: the "
                    "first a missing value in row 3, field 3 (sex)\n"},
        // By name, wherever the inputs stand, the other columns left alone.
        PredictCase{"inputs_by_name",
                    "sex,note,island,bill\nfemale,x,Torgersen,30\n",
                    {},
                    text_heading + text_line("1", torgersen),
                    "new.csv:2: note: 1 value is a category the training rows never had, taken as zeros: the first "
                    "'Torgersen' in row 1, field 3 (island)\n"},
        // The header rule is the import's: the words of the text columns do
        // not make the first line a header, where bill holds a number.
        PredictCase{"every_column_without_a_header",
                    "Dream,45,male,a\nBiscoe,NA,female,b\n",
                    {},
                    text_heading + text_line("1", dream) + text_line("2", biscoe_without_bill),
                    "new.csv:2: note: 1 missing input value filled in"
                    " (a number's by the training rows' mean, a text's as a category of its own), the "
                    "first in row 2, field 2 (bill)\n"},
        // Nor missing values: the first line is a row.
        PredictCase{"the_inputs_alone_first_all_missing",
                    "NA,NA,NA\nTorgersen,30,female\n",
                    {},
                    text_heading + text_line("1", all_missing) + text_line("2", torgersen),
                    "new.csv:1: note: 2 missing input values filled in"
                    " (a number's by the training rows' mean, a text's as a category of its own), "
                    "the first in row 1, field 1 (island)\n"
                    "new.csv:1: note: 2 values are categories the training rows never had, taken as zeros: the "
                    "first a missing value in row 1, field 3 (sex)\n"},
        // A quoted number is a number.
        PredictCase{"quoted_fields_without_a_header",
                    "\"Dream\",\"45\",\"male\"\nTorgersen,30,female\n",
                    {},
                    text_heading + text_line("1", dream) + text_line("2", torgersen),
                    "new.csv:2: note: 1 value is a category the training rows never had, taken as zeros: the first "
                    "'Torgersen' in row 2, field 1 (island)\n"},
        PredictCase{"names_given_as_a_row",
                    "island,bill,sex\nDream,45,male\n",
                    {"--no-header"},
                    "",
                    "new.csv:1: error: row 1, field 2 (bill) 'bill' is no number\n" + std::string(nothing_written_1),
                    1}),
    [](const testing::TestParamInfo<PredictCase>& c) { return std::string(c.param.name); });

// An import that left out its rows with a missing input (--missing drop)
// gives no value for one: a new row with a missing number or text is an
// error naming its row and column, or left out with --skip-bad-rows.
TEST(Predict, RowsWithMissingValuesAfterAnImportThatDroppedThem) {
  ScratchDir dir;
  dir.write("t.csv", "x,c,k\n1,u,a\n2,NA,b\n3,v,a\n4,u,b\n5,v,a\n6,,b\n7,u,b\n8,v,a\n");
  Result imported =
      run_qvdata(dir, {"import", "t.csv", "--class", "k", "--missing", "drop", "--hidden", "2", "--tolerance", "0.1"});
  ASSERT_EQ(imported.exit_status, 0) << imported.output;
  // A 3-2-2 network: x, u, v.
  const std::string weights = " 1 -1 0.5\n -0.5 1 -1\n 2 -2\n -2 2\n 0 0\n 0 0\n";
  dir.write("FinalWeights.dat", weights);
  dir.write("new.csv", "x,c\n1,u\nNA,v\n8,\n");
  const std::string no_parameter_file =
      "t_test.Par: note: does not exist (an import without test rows writes none): the network is t.qvdata's, 3-2-2, "
      "with the weights of FinalWeights.dat\n";
  const std::string why =
      " is missing, and t.qvdata gives no value for it (its import left out such rows, or is of "
      "an earlier qvdata)";

  Result refused = run_qvdata(dir, {"predict", "t", "new.csv"});
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.errors, no_parameter_file + "new.csv:3: error: row 2, field 1 (x)" + why +
                                "\nnew.csv:4: error: row 3, field 2 (c)" + why +
                                "\nqvdata: nothing written: 2 errors\n");
  EXPECT_EQ(refused.exit_status, 1);

  // Row 1: x = 1 is 0 scaled by [1, 8], then u.
  Result skipped = run_qvdata(dir, {"predict", "t", "new.csv", "--skip-bad-rows"});
  std::string expected = "row,class,a,b\n1,b";
  for (float o : reference_outputs(weights, 3, 2, 2, {0, 1, 0})) expected += "," + shortest(o);
  EXPECT_EQ(skipped.output, expected + "\n");
  EXPECT_EQ(skipped.errors, no_parameter_file +
                                "new.csv:3: note: 2 rows left out (--skip-bad-rows), the first: row 2, "
                                "field 1 (x)" +
                                why + "\n");
  EXPECT_EQ(skipped.exit_status, 0);
}

// --- OUT.csv --------------------------------------------------------------------

TEST(Predict, WritesOutputWholeAndOnlyWithForceOverAFile) {
  ScratchDir dir;
  write_class_model(dir);
  dir.write("new.csv", "x\n2\n");
  const std::string table = class_heading + class_line("1", 2);
  Result written = run_qvdata(dir, {"predict", "f", "new.csv", "--output", "out.csv"});
  EXPECT_EQ(written.output, "");
  EXPECT_EQ(written.errors, "");
  EXPECT_EQ(written.exit_status, 0);
  EXPECT_EQ(dir.read("out.csv"), table);

  dir.write("out.csv", "mine\n");
  Result refused = run_qvdata(dir, {"predict", "f", "new.csv", "--output", "out.csv"});
  EXPECT_EQ(refused.errors,
            "out.csv: error: exists already; give --force to overwrite it\n" + std::string(nothing_written_1));
  EXPECT_EQ(refused.exit_status, 1);
  EXPECT_EQ(dir.read("out.csv"), "mine\n");

  Result forced = run_qvdata(dir, {"predict", "f", "new.csv", "--output", "out.csv", "--force"});
  EXPECT_EQ(forced.exit_status, 0);
  EXPECT_EQ(dir.read("out.csv"), table);

  // Never a file the predictions are made from, not even with --force.
  for (const char* source : {"new.csv", "f.qvdata", "FinalWeights.dat"}) {
    const auto before = snapshot(dir);
    Result own = run_qvdata(dir, {"predict", "f", "new.csv", "--output", source, "--force"});
    EXPECT_EQ(own.errors, std::string(source) + ": error: is " + source +
                              ", which the predictions are made from: name another --output\n" + nothing_written_1);
    EXPECT_EQ(own.exit_status, 1);
    EXPECT_EQ(snapshot(dir), before);
  }
}

// An error leaves no OUT.csv.
TEST(Predict, NothingIsWrittenOnAnError) {
  ScratchDir dir;
  write_class_model(dir);
  dir.write("new.csv", "x\n2\nno\n");
  Result result = run_qvdata(dir, {"predict", "f", "new.csv", "--output", "out.csv"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_FALSE(dir.exists("out.csv"));
}

// --- The weights -----------------------------------------------------------------

// The rows of a second import's network, 1-6-3, in FinalWeights.dat: refused,
// with the import they fit; --weights names the first network's own.
TEST(Predict, RefusesWeightsOfAnotherShape) {
  ScratchDir dir;
  write_class_model(dir);
  dir.write("own.wts", dir.read("FinalWeights.dat"));
  write_prediction_run(dir, "g", {{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3}});
  dir.write(
      "g.qvdata",
      std::string(class_record).replace(std::string(class_record).find("network\t1\t5\t3"), 13, "network\t1\t6\t3"));
  dir.write("new.csv", "x\n2\n");
  Result result = run_qvdata(dir, {"predict", "f", "new.csv"});
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(result.errors,
            "FinalWeights.dat:7: error: it holds 33 values, but the shape 1-5-3 (1 input, 5 hidden, 3 outputs) of "
            "f_test.Par needs 28: the row of output neuron 1 (5 values) ends inside line 7, which holds 2 more "
            "values; these are not the weights of f's network\n"
            "FinalWeights.dat:1: note: its rows fit g.qvdata's 1-6-3: they look like the weights of that import's "
            "network, whose training writes the same weight file; train this network again, or keep each import in "
            "a directory of its own\n" +
                std::string(nothing_written_1));
  EXPECT_EQ(result.exit_status, 1);

  Result own = run_qvdata(dir, {"predict", "f", "new.csv", "--weights", "own.wts"});
  EXPECT_EQ(own.errors, "");
  EXPECT_EQ(own.output, class_heading + class_line("1", 2));
}

// An import without test rows writes no NAME_test.Par: the network is then
// NAME.qvdata's, with FinalWeights.dat.
TEST(Predict, WithoutAParameterFileTheRecordsNetwork) {
  ScratchDir dir;
  write_class_model(dir);
  std::filesystem::remove(dir.file("f_test.Par"));
  dir.write("new.csv", "x\n2\n");
  Result result = run_qvdata(dir, {"predict", "f", "new.csv"});
  EXPECT_EQ(
      result.errors,
      "f_test.Par: note: does not exist (an import without test rows writes none): the network is f.qvdata's, 1-5-3, "
      "with the weights of FinalWeights.dat\n");
  EXPECT_EQ(result.output, class_heading + class_line("1", 2));
}

// --- Against Vosmerk ---------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The predictions of rows that the import of the same table with
// --scale-from wrote as NAME_test.dat, on which Vosmerk then ran, with the
// weight file and the shape: each output is the plain forward pass's of the
// dataset Vosmerk reads, bit for bit, and prints as Vosmerk's table does;
// each class is the first largest of that table's outputs.
void expect_vosmerks_outputs(const ScratchDir& dir, const std::string& predictions, const std::string& name,
                             const std::vector<std::string>& classes, int inputs, int hidden) {
  const std::vector<std::string> lines = lines_of(predictions);
  const std::vector<std::string> table = lines_of(dir.read(name + "_test.out"));
  const std::vector<std::string> datasets = lines_of(dir.read(name + "_test.dat"));
  const std::string weights = dir.read("FinalWeights.dat");
  const std::size_t outputs = classes.size();
  ASSERT_EQ(lines.size(), datasets.size() + 1);
  std::string heading = "row,class";
  for (const std::string& c : classes) heading += "," + c;
  EXPECT_EQ(lines[0], heading);
  for (std::size_t d = 0; d < datasets.size(); ++d) {
    std::vector<std::string> fields;
    std::stringstream line(lines[d + 1]);
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 2 + outputs) << lines[d + 1];
    EXPECT_EQ(fields[0], std::to_string(d + 1));
    std::vector<float> x;
    for (const std::string& word : words_of(datasets[d])) x.push_back(std::strtof(word.c_str(), nullptr));
    x.pop_back();  // the label
    const std::vector<float> reference = reference_outputs(weights, inputs, hidden, static_cast<int>(outputs), x);
    double best = -1;
    std::string largest;
    for (std::size_t j = 0; j < outputs; ++j) {
      EXPECT_EQ(fields[2 + j], shortest(reference[j])) << "row " << d + 1 << " output " << j + 1;
      const std::string printed = table.at(4 + d * outputs + j).substr(27, 6);
      char text[16];
      std::snprintf(text, sizeof text, "%6.3f", static_cast<double>(static_cast<float>(10.0 * reference[j])));
      EXPECT_EQ(printed, text) << "row " << d + 1 << " output " << j + 1;
      const double value = std::stod(printed);
      if (value > best) {
        best = value;
        largest = classes[j];
      }
    }
    EXPECT_EQ(fields[1], largest) << lines[d + 1];
  }
}

// Imports NEW.csv with the factors of NAME.qvdata as the rows of `rows`,
// and runs Vosmerk on them.
void run_vosmerk_on_the_same_rows(const ScratchDir& dir, const std::string& name, const std::string& rows) {
  Result imported = run_qvdata(dir, {"import", "new.csv", "--scale-from", name + ".qvdata", "--output", rows});
  ASSERT_EQ(imported.exit_status, 0) << imported.output;
  test_support::Options options(dir.path());
  options.input = rows + "_test.Par\n";
  ASSERT_EQ(test_support::ProgramRun(VOSMERK_PATH, {}, options).finish().exit_status, 0);
}

// Fisher's iris data trained as the walk-through does; new rows predicted,
// and the same rows imported for Vosmerk with --scale-from.
TEST(Predict, AgreesWithVosmerkOnTheSameRows) {
  ScratchDir dir;
  dir.write("iris.csv", test_support::read_file(EXAMPLES_DIR "/iris/iris.csv"));
  ASSERT_EQ(run_qvdata(dir, {"import", "iris.csv", "--class", "5", "--split", "0.2", "--seed", "1"}).exit_status, 0);
  ASSERT_EQ(test_support::run_program(dir, QUENDAR_PATH, "iris.Par\n1\n").exit_status, 0);
  const std::string rows = "5.3,3.8,1.4,0.3\n6.1,2.8,4.2,1.4\n7.0,3.1,6.0,2.2\n6.2,2.8,5.0,1.7\n4.0,4.5,0.5,0.0\n";
  dir.write("new.csv", rows);
  Result predicted = run_qvdata(dir, {"predict", "iris", "new.csv"});
  ASSERT_EQ(predicted.exit_status, 0) << predicted.errors;
  ASSERT_EQ(lines_of(predicted.output).size(), 6u);
  run_vosmerk_on_the_same_rows(dir, "iris", "new");
  expect_vosmerks_outputs(dir, predicted.output, "new", {"setosa", "versicolor", "virginica"}, 4, 8);
}

// The rows of text columns and missing values, of the model below, through
// the import's preparation for Vosmerk and through predict's: the same
// datasets, prepared as worked out by hand, and the same outputs.
TEST(Predict, TextAndMissingValuesAgreeWithVosmerk) {
  ScratchDir dir;
  write_text_model(dir);
  std::string table = "island,bill,sex\n";
  for (const TextRow* row : {&dream, &biscoe_without_bill, &missing_island_and_sex, &torgersen_beyond})
    table += std::string(row->fields) + "\n";
  dir.write("new.csv", table);
  Result predicted = run_qvdata(dir, {"predict", "p", "new.csv"});
  ASSERT_EQ(predicted.exit_status, 0) << predicted.errors;
  run_vosmerk_on_the_same_rows(dir, "p", "n");
  EXPECT_EQ(dir.read("n_test.dat"),
            "0 1 0 0.75 0 1    '1'\n1 0 0 0.5 1 0    '2'\n0 0 1 0 0 0    '3'\n"
            "0 0 0 1.5 1 0    '4'\n");
  expect_vosmerks_outputs(dir, predicted.output, "n", {"a", "b"}, 6, 3);
}

// --- The command line ----------------------------------------------------------

class PredictUsage : public testing::TestWithParam<test_support::UsageCase> {};

TEST_P(PredictUsage, IsRefusedWithStatus2) {
  const test_support::UsageCase& usage = GetParam();
  ScratchDir dir;
  test_support::expect_refused(run_qvdata(dir, usage.arguments), usage, "qvdata");
}

INSTANTIATE_TEST_SUITE_P(
    Table, PredictUsage,
    testing::Values(
        test_support::UsageCase{
            "no_operands", {"predict"}, "qvdata: predict needs the NAME of an import and a CSV file of new rows\n"},
        test_support::UsageCase{
            "no_table", {"predict", "f"}, "qvdata: predict needs the NAME of an import and a CSV file of new rows\n"},
        test_support::UsageCase{
            "two_tables", {"predict", "f", "a.csv", "b.csv"}, "qvdata: predict takes one NAME and one CSV file\n"},
        test_support::UsageCase{"another_format",
                                {"predict", "f", "a.csv", "--format", "text"},
                                "qvdata: --format takes csv or tsv, not 'text'\n"},
        test_support::UsageCase{"a_decimal_comma_and_commas",
                                {"predict", "f", "a.csv", "--decimal-comma", "--separator", ","},
                                "qvdata: with --decimal-comma the fields are separated by ';'\n"},
        test_support::UsageCase{
            "an_option_of_the_import", {"predict", "f", "a.csv", "--class", "3"}, "qvdata: unknown option --class\n"}),
    test_support::usage_case_name);

}  // namespace
