// The one class rule of qvdata's score and predictions, and the printed
// outputs it is applied to: ten times an output in Vosmerk's F6.3 field.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "data/class_rule.h"
#include "data/results_table.h"

namespace {

struct RuleCase {
  const char* name;
  std::vector<std::optional<double>> printed;
  std::optional<std::size_t> chosen;
};

void PrintTo(const RuleCase& c, std::ostream* out) { *out << c.name; }

class ClassRule : public testing::TestWithParam<RuleCase> {};

TEST_P(ClassRule, ChoosesTheFirstLargest) { EXPECT_EQ(data::predicted_class(GetParam().printed), GetParam().chosen); }

INSTANTIATE_TEST_SUITE_P(
    Table, ClassRule,
    testing::Values(RuleCase{"the_largest", {1.0, 8.5, 2.0}, 1}, RuleCase{"the_largest_last", {1.0, 2.0, 8.5}, 2},
                    RuleCase{"a_tie_to_the_first", {1.0, 7.777, 7.777}, 1},
                    RuleCase{"a_tie_of_all", {5.0, 5.0, 5.0}, 0}, RuleCase{"one_output", {0.1}, 0},
                    RuleCase{"an_output_that_is_no_number", {9.0, std::nullopt, 1.0}, std::nullopt},
                    RuleCase{"no_output", {}, std::nullopt}),
    [](const testing::TestParamInfo<RuleCase>& c) { return std::string(c.param.name); });

// The field Vosmerk prints for an output, and its value read back: ten
// times the output, right-justified to three decimals; NaN after a blank.
TEST(PrintedOutputs, AreVosmerksFields) {
  EXPECT_EQ(data::printed_output(0.5f), " 5.000");
  EXPECT_EQ(data::printed_output(1.0f), "10.000");
  EXPECT_EQ(data::printed_output(0.0f), " 0.000");
  EXPECT_EQ(data::printed_output(0.12345f), " 1.235");  // 1.2345000505...
  EXPECT_EQ(data::printed_output(std::nanf("")), " NaN  ");
  for (const auto& [field, value] :
       {std::pair<std::string, double>{" 5.000", 5.0}, {"10.000", 10.0}, {" 1.235", 1.235}}) {
    const data::PrintedValue read = data::printed_value(field);
    EXPECT_TRUE(read.readable) << field;
    EXPECT_EQ(read.value, value) << field;
  }
  EXPECT_TRUE(data::printed_value(" NaN  ").readable);
  EXPECT_FALSE(data::printed_value(" NaN  ").value);
  EXPECT_FALSE(data::printed_value("  1.50").readable);
  EXPECT_FALSE(data::printed_value(" *****").readable);
}

}  // namespace
