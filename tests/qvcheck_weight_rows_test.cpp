// The checker names the row of a weight file in which a value is no number,
// for each kind of row, in the order both programs read them: the hidden
// rows, the output rows, the u1 row and the u2 row. Vosmerk stops on the
// same file with the error the message quotes.
#include <gtest/gtest.h>

#include <string>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;

struct BadRow {
  const char* name;
  std::size_t line;  // of the 2-3-3 weights, which the row stands on alone
  std::string row;   // as the message names it
};

void PrintTo(const BadRow& bad, std::ostream* out) { *out << bad.name; }

class WeightRowName : public testing::TestWithParam<BadRow> {};

TEST_P(WeightRowName, IsTheRowTheProgramsReadThere) {
  const BadRow& bad = GetParam();
  test_support::ScratchDir dir;
  Files files = prediction_files();
  files["W.dat"] = with_line(weights, bad.line, " 0.5 x 0.5");
  write_files(dir, files);
  test_support::Result result = run_qvcheck(dir, {"V.Par"});
  EXPECT_EQ(result.output,
            "W.dat:" + std::to_string(bad.line) +
                ": error: the weights do not fit the shape 2-3-3 (2 inputs, 3 hidden, 3 outputs) of V.Par: " + bad.row +
                " holds a value that is no number; Vosmerk stops with \"list-directed I/O syntax error\"\n"
                "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 1);

  test_support::Result run = test_support::run_program(dir, VOSMERK_PATH, "V.Par\n");
  EXPECT_EQ(run.exit_status, 59) << run.errors;
}

INSTANTIATE_TEST_SUITE_P(Rows, WeightRowName,
                         testing::Values(BadRow{"first_hidden", 1, "the row of hidden neuron 1 (2 values)"},
                                         BadRow{"last_hidden", 3, "the row of hidden neuron 3 (2 values)"},
                                         BadRow{"first_output", 4, "the row of output neuron 1 (3 values)"},
                                         BadRow{"last_output", 6, "the row of output neuron 3 (3 values)"},
                                         BadRow{"u1", 7, "the u1 row (3 values)"},
                                         BadRow{"u2", 8, "the u2 row (3 values)"}),
                         [](const testing::TestParamInfo<BadRow>& bad) { return std::string(bad.param.name); });

}  // namespace
