// The accuracy of a search's validation rows: a row's class by the one rule
// of qvdata's score and predictions, the first class among its largest
// outputs as Vosmerk prints them (ten times the output, to three
// decimals), on the validation rows of a real import. The network's
// weights are all zero but the output biases, so that every row's outputs
// are the logistic of those biases, worked by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <variant>

#include "data/tune/tune_rows.h"
#include "data/tune/validation.h"
#include "qvdata_run.h"

namespace {

using test_support::ScratchDir;

struct AccuracyCase {
  const char* what;
  float bias_a;
  float bias_b;
  double accuracy;
};

void PrintTo(const AccuracyCase& c, std::ostream* out) { *out << c.what; }

class ValidationAccuracy : public testing::TestWithParam<AccuracyCase> {};

TEST_P(ValidationAccuracy, TakesTheClassOfTheScoreAndThePredictions) {
  const AccuracyCase& c = GetParam();
  ScratchDir dir;
  // Ten training rows of class a, five of b; a fifth of each validates:
  // two of a, one of b.
  std::string rows = "x,k\n";
  for (int i = 1; i <= 10; ++i) rows += std::to_string(i) + ",a\n";
  for (int i = 1; i <= 5; ++i) rows += std::to_string(i) + ",b\n";
  dir.write("t.csv", rows);
  dir.write("u.csv", "x,k\n3,a\n4,b\n");
  test_support::Result imported =
      data_test::run_qvdata(dir, {"import", "t.csv", "--class", "k", "--test", "u.csv", "--output", "t"});
  ASSERT_EQ(imported.exit_status, 0) << imported.errors;

  auto read = data::tune::read_tune_rows(dir.file("t"), 0.2, 1);
  ASSERT_TRUE(std::holds_alternative<data::tune::TuneRows>(read)) << std::get<std::string>(read);
  const data::tune::TuneRows& tune_rows = std::get<data::tune::TuneRows>(read);
  ASSERT_EQ(tune_rows.validation.size(), 3u);
  ASSERT_EQ(tune_rows.patterns.outputs(), 2u);

  network::NetworkShape shape = tune_rows.settings.shape;
  shape.hidden = 1;
  network::WeightSet weights(shape);
  weights.u2(0) = c.bias_a;
  weights.u2(1) = c.bias_b;
  const data::tune::ValidationRows validation(tune_rows);
  EXPECT_EQ(validation.measure(weights).accuracy, c.accuracy);
}

INSTANTIATE_TEST_SUITE_P(Outputs, ValidationAccuracy,
                         testing::Values(
                             // 0.5 and 0.500025 both print as 5.000: a tie, which a wins, though
                             // b's output is the larger.
                             AccuracyCase{"printed_alike", 0.0f, 1e-4f, 2.0 / 3.0},
                             // 0.5 and 0.5025 print as 5.000 and 5.025: b.
                             AccuracyCase{"printed_apart", 0.0f, 0.01f, 1.0 / 3.0},
                             AccuracyCase{"b_printed_lower", 0.0f, -0.01f, 2.0 / 3.0},
                             // An output that is not a number gives no class: no row is right.
                             AccuracyCase{"not_a_number", std::nanf(""), 0.0f, 0.0}),
                         [](const testing::TestParamInfo<AccuracyCase>& c) { return std::string(c.param.what); });

}  // namespace
