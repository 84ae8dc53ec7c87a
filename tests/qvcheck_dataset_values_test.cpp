// qvcheck on a prediction parameter file: datasets whose inputs saturate
// the logistic, and, for the test rows of an import, datasets far outside
// the range of its training rows in the NAME.qvdata beside them.

#include <gtest/gtest.h>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;
using test_support::Result;
using test_support::ScratchDir;

TEST(DatasetValues, InputsThatSaturateTheLogistic) {
  ScratchDir dir;
  Files files = prediction_files();
  files["D.dat"] = "0 50   'both off'\n-12 1   'both on'\n";
  write_files(dir, files);
  Result result = run_qvcheck(dir, {"V.Par"});
  EXPECT_EQ(result.output,
            "D.dat:1: warning: input 2 of dataset 1 is 50: it alone can put a hidden neuron's net input far beyond "
            "10 or below -10, where the logistic is flat and the outputs hardly change with the inputs; scale the "
            "datasets as the training patterns were (qvdata import --scale-from NAME.qvdata does)\n"
            "D.dat:1: note: the same for 1 more input value\n"
            "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 0 errors, 1 warning\n");
  EXPECT_EQ(result.exit_status, 0);
}

// A 1-2-2 network for the test rows of an import named t.
const std::string test_parameters =
    "'FinalWeights.dat'   'weight file'\n"
    "'t_test.dat'         'dataset file'\n"
    "'t_test.out'         'results file'\n"
    "1                    'input neurons'\n"
    "2                    'hidden neurons'\n"
    "2                    'output neurons'\n"
    "3                    'datasets'\n";

// Two hidden rows of one weight, two output rows of two, u1 and u2.
const std::string test_weights = " 0.1\n 0.2\n 0.3 0.4\n 0.5 0.6\n 0.7 0.8\n 0.9 1\n";

// x of the training rows from 0 to `high`.
std::string record_of(const char* scaled, const char* high) {
  return std::string("qvdata 1\ntable\tt.csv\ncolumn\t1\tinput\tx\t0\t") + high +
         "\ncolumn\t2\tclass\tk\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\t" + scaled +
         "\nnetwork\t1\t2\t2\ntraining\t6\ntest\tt.csv\t3\nrow\t1\t2\ta\nrow\t2\t3\tb\nrow\t3\t4\ta\n";
}

struct RangeCase {
  const char* name;
  std::string record;  // empty: no t.qvdata
  std::string datasets;
  std::string output;
};

class TrainingRangeTest : public testing::TestWithParam<RangeCase> {};

TEST_P(TrainingRangeTest, IsToldOfDatasetsFarOutside) {
  const RangeCase& c = GetParam();
  ScratchDir dir;
  Files files{{"t_test.Par", test_parameters}, {"FinalWeights.dat", test_weights}, {"t_test.dat", c.datasets}};
  if (!c.record.empty()) files["t.qvdata"] = c.record;
  write_files(dir, files);
  Result result = run_qvcheck(dir, {"t_test.Par"});
  EXPECT_EQ(result.output, c.output +
                               "qvcheck: t_test.Par: prediction parameter file; shape 1-2-2, 3 datasets; 0 "
                               "errors, " +
                               (c.output.find("warning") != std::string::npos ? "1 warning" : "0 warnings") + "\n");
  EXPECT_EQ(result.exit_status, 0);
}

void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }

const char* const far_outside =
    "t_test.dat:2: warning: input 1 of dataset 2 is 2.5, far outside the range 0 to 1 of the training rows in "
    "t.qvdata: the network learnt nothing there, so its outputs mean little; scale new rows by the training rows' "
    "factors (qvdata import NEW.csv --scale-from t.qvdata)\n"
    "t_test.dat:2: note: the same for 1 more input value\n";

INSTANTIATE_TEST_SUITE_P(
    Table, TrainingRangeTest,
    testing::Values(
        // Scaled, the training rows' x of 0 to 8 were written as 0 to 1: more
        // than a width of 1 beyond is far (2.5 and -1.5; 1.9 is not).
        RangeCase{"scaled", record_of("yes", "8"), "0.5 '1'\n2.5 '2'\n-1.5 '3'\n", far_outside},
        RangeCase{"scaled_and_near", record_of("yes", "8"), "0.5 '1'\n1.9 '2'\n-0.9 '3'\n", ""},
        // Unscaled, 0 to 2 as written: far is below -2 or beyond 4.
        RangeCase{"unscaled", record_of("no", "2"), "3.9 '1'\n4.5 '2'\n-1.9 '3'\n",
                  "t_test.dat:2: warning: input 1 of dataset 2 is 4.5, far outside the range 0 to 2 of the training "
                  "rows in t.qvdata: the network learnt nothing there, so its outputs mean little; scale new rows by "
                  "the training rows' factors (qvdata import NEW.csv --scale-from t.qvdata)\n"},
        RangeCase{"no_record_beside", "", "0.5 '1'\n2.5 '2'\n-1.5 '3'\n", ""},
        RangeCase{
            "record_that_is_no_record", "qvdata 7\n", "0.5 '1'\n2.5 '2'\n-1.5 '3'\n",
            "t.qvdata: note: stands beside t_test.Par, but is not what qvdata import writes (line 1: its first "
            "line is not \"qvdata 2\" (nor \"qvdata 1\")): the datasets are not compared with its training range\n"},
        RangeCase{"record_of_other_inputs",
                  "qvdata 1\ntable\tt.csv\ncolumn\t1\tinput\tx\t0\t8\ncolumn\t2\tinput\ty\t0\t1\n"
                  "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t2\t2\t2\ntraining\t6\ntest\tt.csv\t0\n",
                  "0.5 '1'\n2.5 '2'\n-1.5 '3'\n",
                  "t.qvdata: note: stands beside t_test.Par, but its input columns give 2 inputs, and the network has "
                  "1 input: "
                  "the datasets are not compared with its training range\n"}),
    [](const testing::TestParamInfo<RangeCase>& c) { return std::string(c.param.name); });

// A record of a text column c (categories u and v and one of its missing
// values: inputs 1 to 3) and a numeric x of [0, 8] (input 4), scaled. The
// inputs of the categories are 0 or 1 and never compared (7 and 9 here say
// nothing); x is compared at its own place, input 4, where 2.5 and -1.5 lie
// far outside its scaled range.
TEST(DatasetValues, TextColumnsTakeTheirInputsInPlace) {
  ScratchDir dir;
  write_files(dir, {{"t.qvdata",
                     "qvdata 2\ntable\tt.csv\nmissing-values\tfill\tNA\tNaN\t?\ncolumn\t1\ttext\tc\n"
                     "category\tu\ncategory\tv\nmissing-category\ncolumn\t2\tinput\tx\t0\t8\t4\n"
                     "column\t3\tclass\tk\nclass\ta\nclass\tb\ntargets\t0.1\t0.9\nscaled\tyes\n"
                     "network\t4\t2\t2\ntraining\t6\ntest\tt.csv\t3\nrow\t1\t2\ta\nrow\t2\t3\tb\n"
                     "row\t3\t4\ta\n"},
                    {"t_test.Par",
                     "'FinalWeights.dat'   'weight file'\n't_test.dat'         'dataset file'\n"
                     "'t_test.out'         'results file'\n4                    'input neurons'\n"
                     "2                    'hidden neurons'\n2                    'output neurons'\n"
                     "3                    'datasets'\n"},
                    {"FinalWeights.dat", " 0.1 0.1 0.1 0.1\n 0.2 0.2 0.2 0.2\n 0.3 0.4\n 0.5 0.6\n 0.7 0.8\n 0.9 1\n"},
                    {"t_test.dat", "1 0 0 0.5 '1'\n0 7 0 2.5 '2'\n9 0 0 -1.5 '3'\n"}});
  Result result = run_qvcheck(dir, {"t_test.Par"});
  EXPECT_EQ(result.output,
            "t_test.dat:2: warning: input 4 of dataset 2 is 2.5, far outside the range 0 to 1 of the training rows in "
            "t.qvdata: the network learnt nothing there, so its outputs mean little; scale new rows by the training "
            "rows' factors (qvdata import NEW.csv --scale-from t.qvdata)\n"
            "t_test.dat:2: note: the same for 1 more input value\n"
            "qvcheck: t_test.Par: prediction parameter file; shape 4-2-2, 3 datasets; 0 errors, 1 warning\n");
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
