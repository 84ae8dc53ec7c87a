// The programs' reading sequences run in-process on files connected by the
// test, as a checker calls them: each value lands where the program keeps it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "network/weight_file.h"
#include "network/weight_set.h"
#include "predict/dataset_file.h"
#include "predict/dataset_table.h"
#include "predict/prediction_units.h"
#include "record_io/connection.h"
#include "scratch_dir.h"
#include "train/pattern_file.h"
#include "train/pattern_set.h"
#include "train/training_units.h"

namespace {

using test_support::ScratchDir;

constexpr int weight_unit = 21;

// The console echo of a sequence goes to a file, not into the test's output.
class ReadingSequence : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("FORT6", dir.file("console.txt").c_str(), 1); }
  void connect(int unit, const std::string& name, const std::string& text) {
    dir.write(name, text);
    record_io::connect(unit, dir.file(name), record_io::ConnectStatus::old_file);
  }
  ScratchDir dir;
};

TEST_F(ReadingSequence, WeightRowsAreHiddenRowsOutputRowsThenTheBiasRows) {
  // Two inputs, three hidden neurons, one output. A row may span records;
  // what a row leaves on its last record is skipped.
  connect(weight_unit, "weights.dat",
          "0.5 -1\n"
          "2\n3\n"
          "4 5 99\n"
          "6 7 8\n"
          "9 10 11\n"
          "12\n");
  network::WeightSet weights(network::NetworkShape{2, 3, 1});
  network::read_weight_rows(weight_unit, weights);
  record_io::disconnect(weight_unit);
  EXPECT_EQ(weights.w(0, 0), 0.5f);
  EXPECT_EQ(weights.w(1, 0), -1.0f);
  EXPECT_EQ(weights.w(0, 1), 2.0f);
  EXPECT_EQ(weights.w(1, 1), 3.0f);
  EXPECT_EQ(weights.w(0, 2), 4.0f);
  EXPECT_EQ(weights.w(1, 2), 5.0f);
  EXPECT_EQ(weights.v(0, 0), 6.0f);
  EXPECT_EQ(weights.v(1, 0), 7.0f);
  EXPECT_EQ(weights.v(2, 0), 8.0f);
  EXPECT_EQ(weights.u1(0), 9.0f);
  EXPECT_EQ(weights.u1(1), 10.0f);
  EXPECT_EQ(weights.u1(2), 11.0f);
  EXPECT_EQ(weights.u2(0), 12.0f);
}

TEST_F(ReadingSequence, EmptyWeightRowsStillTakeTheirRecords) {
  // No hidden neurons: the output row and the u1 row hold no values, and
  // each takes one record before the u2 row is read.
  connect(weight_unit, "weights.dat", "1\n2\n3\n");
  network::WeightSet weights(network::NetworkShape{2, 0, 1});
  network::read_weight_rows(weight_unit, weights);
  record_io::disconnect(weight_unit);
  EXPECT_EQ(weights.u2(0), 3.0f);
}

TEST_F(ReadingSequence, PatternRowsAreInputsThenTargets) {
  connect(train::pattern_unit, "patterns.pat", "0 1 1\n1\n0 0.5\n");
  train::PatternSet patterns(2, network::NetworkShape{2, 3, 1});
  train::read_pattern_rows(patterns);
  record_io::disconnect(train::pattern_unit);
  EXPECT_EQ(patterns.x(0, 0), 0.0f);
  EXPECT_EQ(patterns.x(0, 1), 1.0f);
  EXPECT_EQ(patterns.t(0, 0), 1.0f);
  EXPECT_EQ(patterns.x(1, 0), 1.0f);
  EXPECT_EQ(patterns.x(1, 1), 0.0f);
  EXPECT_EQ(patterns.t(1, 0), 0.5f);
}

TEST_F(ReadingSequence, DatasetRowsAreInputsThenTheLabel) {
  connect(predict::dataset_unit, "datasets.dat", "0.25 1 first\n3\n4 'second one'\n");
  predict::DatasetTable datasets(2, 2);
  predict::read_datasets(datasets);
  record_io::disconnect(predict::dataset_unit);
  EXPECT_EQ(datasets.inputs(0)[0], 0.25f);
  EXPECT_EQ(datasets.inputs(0)[1], 1.0f);
  EXPECT_EQ(datasets.label(0).view(), "first     ");
  EXPECT_EQ(datasets.inputs(1)[0], 3.0f);
  EXPECT_EQ(datasets.inputs(1)[1], 4.0f);
  EXPECT_EQ(datasets.label(1).view(), "second one");
}

}  // namespace
