// The one scaling rule of an import, by hand-worked examples: how a value is
// written, how an output reads back, and how the import tells the rule.

#include <gtest/gtest.h>

#include "toolkit/scaling.h"

namespace {

using toolkit::ImportRecord;
using toolkit::Scaling;

// Checks Scaling on a few hand-made columns, in both directions: from a table's value to the
// written one, and from an output back to the table's units. The helper sets just role, low and
// high, the fields these cases turn on. Numbers are compared exactly, which works because the
// examples give fractions such as 0.25 and 0.75 that a double holds without rounding.
ImportRecord::Column column(ImportRecord::Role role, double low, double high) {
  ImportRecord::Column c;
  c.role = role;
  c.low = low;
  c.high = high;
  return c;
}

const ImportRecord::Column sepal = column(ImportRecord::Role::input, 4.5, 6.5);
const ImportRecord::Column price = column(ImportRecord::Role::target, 10, 30);
// Low equals high, so dividing by high - low would divide by zero; these two columns reach the
// constant case.
const ImportRecord::Column fixed_input = column(ImportRecord::Role::input, 5, 5);
const ImportRecord::Column fixed_target = column(ImportRecord::Role::target, 7, 7);

TEST(Scaling, WritesInputsToTheUnitRangeAndTargetsToTheTargets) {
  const Scaling scaling(true, 0.25, 0.75);
  EXPECT_EQ(scaling.written(sepal, 4.5), 0.0);
  EXPECT_EQ(scaling.written(sepal, 5.5), 0.5);
  EXPECT_EQ(scaling.written(sepal, 7.5), 1.5);  // outside the training range
  // 0.25 + 0.5 * (value - 10) / 20
  EXPECT_EQ(scaling.written(price, 10), 0.25);
  EXPECT_EQ(scaling.written(price, 20), 0.5);
  EXPECT_EQ(scaling.written(price, 30), 0.75);
  // A column that never changed in training.
  EXPECT_EQ(scaling.written(fixed_input, 9), 0.0);
  // Midway between the targets, (0.25 + 0.75) / 2, whatever the value.
  EXPECT_EQ(scaling.written(fixed_target, 9), 0.5);
}

TEST(Scaling, ReadsOutputsBackInTheTablesUnits) {
  const Scaling scaling(true, 0.25, 0.75);
  EXPECT_EQ(scaling.value_of_output(price, 0.25), 10.0);
  EXPECT_EQ(scaling.value_of_output(price, 0.5), 20.0);
  // 10 + (1.0 - 0.25) * 20 / 0.5 = 40: an output beyond the targets is carried past the column's
  // high of 30, not clamped.
  EXPECT_EQ(scaling.value_of_output(price, 1.0), 40.0);
  EXPECT_EQ(scaling.value_of_output(fixed_target, 0.9), 7.0);
}

TEST(Scaling, WithoutScalingValuesStandAsTheyAre) {
  const Scaling scaling(false, 0.25, 0.75);
  EXPECT_FALSE(scaling.scaled());
  EXPECT_EQ(scaling.written(sepal, 5.5), 5.5);
  EXPECT_EQ(scaling.written(price, 20), 20.0);
  EXPECT_EQ(scaling.value_of_output(price, 0.5), 0.5);
}

TEST(Scaling, TakesTheRecordsTargets) {
  ImportRecord record;
  record.scaled = true;
  record.low_target = 0.0;
  record.high_target = 1.0;
  // (25 - 10) / 20 with targets 0 and 1.
  EXPECT_EQ(Scaling(record).written(price, 25), 0.75);
  record.scaled = false;
  EXPECT_EQ(Scaling(record).written(price, 25), 25.0);
}

TEST(Scaling, TellsItsRule) {
  const Scaling scaling(true, 0.1, 0.9);
  EXPECT_EQ(scaling.rule(sepal), "(value - 4.5) / 2");
  // The factor back is 20 / 0.8 = 25.
  EXPECT_EQ(scaling.rule(price), "0.1 + 0.8 * (value - 10) / 20; back: value = 10 + (output - 0.1) * 25");
  EXPECT_EQ(scaling.rule(fixed_input), "always 5, written as 0");
  EXPECT_EQ(scaling.rule(fixed_target), "always 7, written as 0.5");
}

}  // namespace
