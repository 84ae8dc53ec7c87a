// The tables of the two parameter files: each record's value read from its
// own line into its own member, and the remarks that the shipped examples
// write.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "predict/prediction_records.h"
#include "predict/prediction_settings.h"
#include "predict/prediction_units.h"
#include "record_io/connection.h"
#include "scratch_dir.h"
#include "train/training_records.h"
#include "train/training_settings.h"
#include "train/training_units.h"

namespace {

using test_support::ScratchDir;

// The console echo of the records goes to a file, not into the test's output.
class ParameterRecords : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("FORT6", dir.file("console.txt").c_str(), 1); }
  void connect(int unit, const std::string& text) {
    dir.write("parameters.par", text);
    record_io::connect(unit, dir.file("parameters.par"), record_io::ConnectStatus::old_file);
  }
  ScratchDir dir;
};

TEST_F(ParameterRecords, TrainingRecordsFillTheirOwnMembers) {
  // Every value differs from every other, so a record read into another's
  // member shows.
  connect(train::parameter_unit,
          "P.Pat 'pattern file'\n"
          "R.Rep 'report file'\n"
          "0.25 'Eta'\n"
          "0.75 'Alpha'\n"
          "2 'inputs'\n"
          "3 'hidden'\n"
          "4 'outputs'\n"
          "5 'patterns'\n"
          "0.125 'tolerance'\n"
          "99 'never read'\n");
  train::TrainingSettings settings;
  train::read_parameter_records(settings);
  record_io::disconnect(train::parameter_unit);
  EXPECT_EQ(settings.pattern_file_name.trimmed(), "P.Pat");
  EXPECT_EQ(settings.report_file_name.trimmed(), "R.Rep");
  EXPECT_EQ(settings.eta, 0.25);
  EXPECT_EQ(settings.alpha, 0.75);
  EXPECT_EQ(settings.shape.inputs, 2);
  EXPECT_EQ(settings.shape.hidden, 3);
  EXPECT_EQ(settings.shape.outputs, 4);
  EXPECT_EQ(settings.patterns, 5);
  EXPECT_EQ(settings.error_tolerance, 0.125);
  EXPECT_EQ(settings.remark.trimmed(), "tolerance");
}

TEST_F(ParameterRecords, PredictionRecordsFillTheirOwnMembers) {
  connect(predict::parameter_unit,
          "W.dat 'weight file'\n"
          "D.dat 'dataset file'\n"
          "R.Res 'results file'\n"
          "2 'inputs'\n"
          "3 'hidden'\n"
          "4 'outputs'\n"
          "6 'datasets'\n"
          "99 'never read'\n");
  predict::PredictionSettings settings;
  // The program connects its data files between the names and the counts.
  predict::read_file_names(settings);
  EXPECT_EQ(settings.shape.inputs, 0) << "a count read with the names";
  predict::read_counts(settings);
  record_io::disconnect(predict::parameter_unit);
  EXPECT_EQ(settings.weight_file_name.trimmed(), "W.dat");
  EXPECT_EQ(settings.dataset_file_name.trimmed(), "D.dat");
  EXPECT_EQ(settings.results_file_name.trimmed(), "R.Res");
  EXPECT_EQ(settings.shape.inputs, 2);
  EXPECT_EQ(settings.shape.hidden, 3);
  EXPECT_EQ(settings.shape.outputs, 4);
  EXPECT_EQ(settings.dataset_count, 6);
  EXPECT_EQ(settings.remark.trimmed(), "datasets");
}

// The remark of each line of a shipped parameter file: the text between
// its apostrophes.
std::vector<std::string> remarks_of(const std::string& path) {
  std::vector<std::string> remarks;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::size_t open = line.find('\'');
    remarks.push_back(open == std::string::npos ? std::string() : line.substr(open + 1, line.rfind('\'') - open - 1));
  }
  return remarks;
}

template <class Settings, std::size_t N>
std::vector<std::string> table_remarks(const std::array<network::ParameterRecord<Settings>, N>& table) {
  std::vector<std::string> remarks;
  for (const network::ParameterRecord<Settings>& record : table) remarks.push_back(record.remark);
  return remarks;
}

// The import writes the tables' remarks; the shipped examples, written by
// hand, are the files they follow.
TEST(ParameterRecordTables, HoldTheRemarksOfTheShippedExamples) {
  EXPECT_EQ(table_remarks(train::training_records), remarks_of(EXAMPLES_DIR "/Quendar.Par"));
  EXPECT_EQ(table_remarks(predict::prediction_records), remarks_of(EXAMPLES_DIR "/Vosmerk.Par"));
}

}  // namespace
