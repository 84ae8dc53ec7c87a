// The ways a Vosmerk run fails: each ends with its exact report on the
// standard error stream and its exit status, the console keeps what was
// shown before, and the results file is created only by its connection and
// written only by the table.

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "program_run.h"
#include "record_text.h"
#include "scratch_dir.h"
#include "vosmerk_run_expectations.h"

namespace {

using namespace predict_test;
using test_support::Result;
using test_support::run_program;
using test_support::ScratchDir;
using test_support::severe_report;

enum class ResultsFile { absent, empty, unchanged };

const std::string old_results = "old results\r\nkept as they were\r\n";

struct FailureCase {
  const char* name;
  PredictionParameters parameters;
  std::vector<std::pair<std::string, std::string>> files;  // name, contents
  std::string typed;                                       // the console input
  // Expected console and standard error, given the run's directory.
  std::function<std::string(const PredictionParameters&)> console;
  std::function<std::string(const ScratchDir&)> errors;
  int exit_status;
  ResultsFile results;
};

void PrintTo(const FailureCase& tested, std::ostream* out) { *out << tested.name; }

PredictionParameters counts(std::int32_t inputs, std::int32_t hidden, std::int32_t outputs, std::int32_t datasets) {
  PredictionParameters parameters;
  parameters.inputs = inputs;
  parameters.hidden = hidden;
  parameters.outputs = outputs;
  parameters.datasets = datasets;
  return parameters;
}

std::string report(int number, const std::string& message) { return severe_report(0, number, message); }

std::string unit_report(int number, const std::string& message, int unit, const std::string& path) {
  return report(number, message + ", unit " + std::to_string(unit) + ", file " + path);
}

// One input, no hidden neuron, one output: the weight file is two empty
// records (the empty output row and u1 row) and the u2 row.
const std::string one_output_weights = lines({"", "", "0"});
const std::string two_datasets = lines({"1 first", "2 second"});
const std::string two_echoes = records({one_field + "first     ", "   2.000000    second    "});

std::vector<FailureCase> failure_cases() {
  PredictionParameters small = counts(1, 0, 1, 2);
  std::string parameter_file = small.file_text();
  return {
      {"MissingParameterFile",
       small,
       {},
       "Vosmerk.Par\n",
       [](const PredictionParameters&) { return prompt_records(); },
       [](const ScratchDir& dir) {
         return missing_file_line() + unit_report(29, "file not found", 1, dir.file("Vosmerk.Par"));
       },
       29,
       ResultsFile::absent},
      // The typed name is cut to its first 20 characters, then trimmed.
      {"TypedNameCutTo20Characters",
       small,
       {{"Vosmerk.Par", parameter_file}},
       "  abcdefghijklmnopqrstuvwxyz\n",
       [](const PredictionParameters&) { return prompt_records(); },
       [](const ScratchDir& dir) {
         return missing_file_line() + unit_report(29, "file not found", 1, dir.file("abcdefghijklmnopqr"));
       },
       29,
       ResultsFile::absent},
      // The weight file is tried first, after the three names and the
      // results line are shown; the results file is never connected.
      {"MissingWeightFile",
       small,
       {{"Vosmerk.Par", parameter_file}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_connections(); },
       [](const ScratchDir& dir) {
         return missing_file_line() + unit_report(29, "file not found", 2, dir.file("weights.dat"));
       },
       29,
       ResultsFile::absent},
      {"MissingDatasetFile",
       small,
       {{"Vosmerk.Par", parameter_file}, {"weights.dat", one_output_weights}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_connections(); },
       [](const ScratchDir& dir) {
         return missing_file_line() + unit_report(29, "file not found", 3, dir.file("datasets.dat"));
       },
       29,
       ResultsFile::absent},
      // Every dataset is echoed before the weights are read; the existing
      // results file is left byte for byte as it was.
      {"ShortWeightFileLeavesResultsFile",
       small,
       {{"Vosmerk.Par", parameter_file},
        {"weights.dat", lines({"", ""})},
        {"datasets.dat", two_datasets},
        {"results.dat", old_results}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_datasets() + two_echoes; },
       [](const ScratchDir& dir) { return unit_report(24, "end-of-file during read", 2, dir.file("weights.dat")); },
       24,
       ResultsFile::unchanged},
      // A last record without a line end is never delivered.
      {"WeightRowWithoutLineEnd",
       small,
       {{"Vosmerk.Par", parameter_file}, {"weights.dat", "\n\n0"}, {"datasets.dat", two_datasets}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_datasets() + two_echoes; },
       [](const ScratchDir& dir) { return unit_report(24, "end-of-file during read", 2, dir.file("weights.dat")); },
       24,
       ResultsFile::empty},
      // The complete datasets before the short one are echoed.
      {"ShortDatasetFile",
       counts(1, 0, 1, 3),
       {{"Vosmerk.Par", counts(1, 0, 1, 3).file_text()},
        {"weights.dat", one_output_weights},
        {"datasets.dat", two_datasets + "3\n"},
        {"results.dat", old_results}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_datasets() + two_echoes; },
       [](const ScratchDir& dir) { return unit_report(24, "end-of-file during read", 3, dir.file("datasets.dat")); },
       24,
       ResultsFile::unchanged},
      // The input and hidden counts are read and echoed; the output count is missing.
      {"ParameterFileOfFiveRecords",
       small,
       {{"Vosmerk.Par", lines({"weights.dat weightfile", "datasets.dat datasetfile", "results.dat resultsfile",
                               "1 inputneurons", "0 hiddenneurons"})},
        {"weights.dat", one_output_weights},
        {"datasets.dat", two_datasets}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) {
         return p.console_before_connections() + count_echo(1, PredictionParameters::inputs_remark) +
                count_echo(0, PredictionParameters::hidden_remark);
       },
       [](const ScratchDir& dir) { return unit_report(24, "end-of-file during read", 1, dir.file("Vosmerk.Par")); },
       24,
       ResultsFile::empty},
      // A count that is not a number fails its read after the names are
      // shown and the files connected.
      {"CountThatIsNotANumber",
       small,
       {{"Vosmerk.Par",
         lines({"weights.dat weightfile", "datasets.dat datasetfile", "results.dat resultsfile", "one inputneurons"})},
        {"weights.dat", one_output_weights},
        {"datasets.dat", two_datasets}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_connections(); },
       [](const ScratchDir& dir) {
         return unit_report(59, "list-directed I/O syntax error", 1, dir.file("Vosmerk.Par"));
       },
       59,
       ResultsFile::empty},
      // Stores the machine cannot hold: 2e9 by 2e9 weights need 1.6e19
      // bytes, a size that still fits the size type.
      {"WeightsBeyondMemory",
       counts(2000000000, 2000000000, 0, 0),
       {{"Vosmerk.Par", counts(2000000000, 2000000000, 0, 0).file_text()},
        {"weights.dat", one_output_weights},
        {"datasets.dat", ""}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_datasets(); },
       [](const ScratchDir&) { return report(41, "insufficient virtual memory"); },
       41,
       ResultsFile::empty},
      // Sizes whose computation overflows the size type.
      {"SizeBeyondTheSizeType",
       counts(2147483647, 2147483647, 2147483647, 2147483647),
       {{"Vosmerk.Par", counts(2147483647, 2147483647, 2147483647, 2147483647).file_text()},
        {"weights.dat", one_output_weights},
        {"datasets.dat", ""}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_datasets(); },
       [](const ScratchDir&) { return report(41, "insufficient virtual memory"); },
       41,
       ResultsFile::empty},
      {"DatasetsBeyondMemory",
       counts(2000000000, 0, 0, 2000000000),
       {{"Vosmerk.Par", counts(2000000000, 0, 0, 2000000000).file_text()},
        {"weights.dat", one_output_weights},
        {"datasets.dat", ""}},
       "Vosmerk.Par\n",
       [](const PredictionParameters& p) { return p.console_before_datasets(); },
       [](const ScratchDir&) { return report(41, "insufficient virtual memory"); },
       41,
       ResultsFile::empty},
  };
}

class FailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailureTest, ReportsAndEndsWithItsStatus) {
  const FailureCase& failure = GetParam();
  ScratchDir dir;
  for (const auto& [name, contents] : failure.files) dir.write(name, contents);

  Result run = run_program(dir, VOSMERK_PATH, failure.typed);

  EXPECT_EQ(run.errors, failure.errors(dir));
  EXPECT_EQ(run.exit_status, failure.exit_status);
  EXPECT_EQ(run.output, failure.console(failure.parameters));
  switch (failure.results) {
    case ResultsFile::absent: EXPECT_FALSE(dir.exists("results.dat")); break;
    case ResultsFile::empty:
      ASSERT_TRUE(dir.exists("results.dat"));
      EXPECT_EQ(dir.read("results.dat"), "");
      break;
    case ResultsFile::unchanged: EXPECT_EQ(dir.read("results.dat"), old_results); break;
  }
}

INSTANTIATE_TEST_SUITE_P(Vosmerk, FailureTest, testing::ValuesIn(failure_cases()),
                         [](const testing::TestParamInfo<FailureCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace
