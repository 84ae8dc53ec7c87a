// Train with Quendar, then predict with Vosmerk from the weight file it
// wrote: the predicted table must be the one an independent plain forward
// pass over the weight file's values gives.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "reference_fields.h"
#include "reference_forward_pass.h"
#include "scratch_dir.h"
#include "vosmerk_run_expectations.h"

namespace {

using namespace predict_test;
using test_support::read_file;
using test_support::reference_fixed;
using test_support::Result;
using test_support::run_program;
using test_support::ScratchDir;

// Every number of the weight file, in file order, each converted to the
// nearest single by strtof (correctly rounded, independent of the programs'
// own reader).
std::vector<float> weight_file_values(const std::string& text) {
  std::vector<float> values;
  std::istringstream words(text);
  std::string word;
  while (words >> word) {
    char* end = nullptr;
    float value = std::strtof(word.c_str(), &end);
    EXPECT_EQ(*end, '\0') << "not a number in the weight file: " << word;
    values.push_back(value);
  }
  return values;
}

// The weights as the rows of the weight file lay them out.
struct PlainNetwork {
  int inputs, hidden, outputs;
  std::vector<std::vector<float>> w;  // row k: from inputs 1..NI into hidden neuron k
  std::vector<std::vector<float>> v;  // row j: from hidden neurons 1..NH into output j
  std::vector<float> u1, u2;
};

PlainNetwork plain_network(int inputs, int hidden, int outputs, const std::vector<float>& values) {
  PlainNetwork network{inputs, hidden, outputs, {}, {}, {}, {}};
  std::size_t at = 0;
  auto row = [&](int length) {
    std::vector<float> taken;
    for (int n = 0; n < length; ++n) taken.push_back(values.at(at++));
    return taken;
  };
  for (int k = 0; k < hidden; ++k) network.w.push_back(row(inputs));
  for (int j = 0; j < outputs; ++j) network.v.push_back(row(hidden));
  network.u1 = row(hidden);
  network.u2 = row(outputs);
  EXPECT_EQ(at, values.size()) << "the weight file holds exactly the rows of the shape";
  return network;
}

float stored(double value) { return static_cast<float>(value); }

std::vector<float> plain_outputs(const PlainNetwork& network, const std::vector<float>& x) {
  std::vector<float> h, o;
  test_support::reference_forward_pass(
      x, network.inputs, network.hidden, network.outputs,
      [&](std::size_t i, std::size_t k) { return network.w.at(k).at(i); },
      [&](std::size_t k, std::size_t j) { return network.v.at(j).at(k); },
      [&](std::size_t k) { return network.u1.at(k); }, [&](std::size_t j) { return network.u2.at(j); }, h, o);
  return o;
}

// F6.3 from the exact decimal expansion of the single: no library
// conversion and no decimal approximation is involved, so ties, too, come
// out as the rule says.
std::string f6_3(float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits >> 31, 0u) << "outputs are not negative";
  return reference_fixed(6, 3, value);
}

// A dataset with the targets the training taught for its inputs (none
// for a dataset the training never saw).
struct Dataset {
  std::vector<float> inputs;
  std::string label;
  std::vector<double> targets;
};

// The table rows of `datasets` as the plain forward pass over the weight file
// gives them.
std::string expected_rows(const PlainNetwork& network, const std::vector<Dataset>& datasets) {
  std::string rows;
  for (const Dataset& dataset : datasets) {
    std::vector<float> o = plain_outputs(network, dataset.inputs);
    for (std::size_t j = 0; j < o.size(); ++j) {
      float scaled = stored(10.0 * double{o[j]});
      // The training converged, so the outputs are near their targets.
      if (!dataset.targets.empty()) {
        EXPECT_NEAR(scaled, 10.0 * dataset.targets.at(j), 2.0) << dataset.label << " output " << j + 1;
      }
      rows += table_row(dataset.label, f6_3(scaled));
    }
  }
  return rows;
}

TEST(VosmerkRoundTrip, PredictsWhatAPlainForwardPassOverTheWeightFileGives) {
  ScratchDir dir;
  // Learn OR (output 1) and AND (output 2) of two inputs.
  dir.write("Quendar.Par",
            lines({"patterns.dat   patternfile", "report.txt   reportfile", "0.5   Eta", "0.7   Alpha",
                   "2   inputneurons", "3   hiddenneurons", "2   outputneurons", "4   patterns", "0.01   tolerance"}));
  dir.write("patterns.dat", lines({"OR-and-AND", "0 0  0.1 0.1", "0 1  0.9 0.1", "1 0  0.9 0.1", "1 1  0.9 0.9"}));
  Result training = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  ASSERT_EQ(training.exit_status, 0) << training.errors;
  ASSERT_TRUE(dir.exists("FinalWeights.dat"));
  const std::string weight_file = dir.read("FinalWeights.dat");

  PredictionParameters parameters;
  parameters.weight_file = "FinalWeights.dat";
  parameters.inputs = 2;
  parameters.hidden = 3;
  parameters.outputs = 2;
  parameters.datasets = 4;
  dir.write("Vosmerk.Par", parameters.file_text());
  dir.write("datasets.dat", lines({"0 0 none", "0 1 second", "1 0 first", "1 1 both"}));

  Result prediction = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  PlainNetwork network = plain_network(2, 3, 2, weight_file_values(weight_file));
  std::string rows = expected_rows(network, {{{0, 0}, "none", {0.1, 0.1}},
                                             {{0, 1}, "second", {0.9, 0.1}},
                                             {{1, 0}, "first", {0.9, 0.1}},
                                             {{1, 1}, "both", {0.9, 0.9}}});
  // The four datasets' echoes, worked by hand: 0 and 1 as list-directed singles.
  const std::string echoes = records({zero_field + zero_field + "none      ", zero_field + one_field + "second    ",
                                      one_field + zero_field + "first     ", one_field + one_field + "both      "});

  EXPECT_EQ(prediction.errors, "");
  EXPECT_EQ(prediction.exit_status, 0);
  EXPECT_EQ(prediction.output, parameters.console_before_datasets() + echoes + table_heading() + rows);
  EXPECT_EQ(dir.read("results.dat"), table_heading() + rows);
  // Reading leaves the weight file as the training run wrote it.
  EXPECT_EQ(dir.read("FinalWeights.dat"), weight_file);
}

// The example files: the prediction parameter file repeats the training
// run's shape (2 inputs, 3 hidden, 3 outputs: XOR, AND and OR) and reads
// the weight file that run writes.
TEST(VosmerkRoundTrip, ExampleFilesTrainAndPredict) {
  ScratchDir dir;
  for (const char* name : {"Quendar.Par", "LogicGates.Pat", "Vosmerk.Par", "LogicGates.dat"})
    dir.write(name, read_file(std::string(EXAMPLES_DIR) + "/" + name));
  Result training = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  ASSERT_EQ(training.exit_status, 0) << training.errors;

  Result prediction = run_program(dir, VOSMERK_PATH, "Vosmerk.Par\n");

  PlainNetwork network = plain_network(2, 3, 3, weight_file_values(dir.read("FinalWeights.dat")));
  std::string rows = expected_rows(network, {{{0, 0}, "both off", {0, 0, 0}},
                                             {{0, 1}, "second on", {1, 0, 1}},
                                             {{1, 0}, "first on", {1, 0, 1}},
                                             {{1, 1}, "both on", {0, 1, 1}},
                                             {{0.9f, 0.2f}, "near 1 0", {}}});
  // 0.9 and 0.2 as singles (0.899999976... and 0.200000002...) show 7
  // significant digits: 0.9000000 and 0.2000000.
  const std::string echoes = records({zero_field + zero_field + "both off  ", zero_field + one_field + "second on ",
                                      one_field + zero_field + "first on  ", one_field + one_field + "both on   ",
                                      "  0.9000000      0.2000000    near 1 0  "});
  const std::string console =
      prompt_records() + text_echo("FinalWeights.dat", "weight file") + text_echo("LogicGates.dat", "dataset file") +
      text_echo("LogicGates.Res", "results file") + results_line("LogicGates.Res") + count_echo(2, "input neurons") +
      count_echo(3, "hidden neurons") + count_echo(3, "output neurons") + count_echo(5, "datasets");

  EXPECT_EQ(prediction.errors, "");
  EXPECT_EQ(prediction.exit_status, 0);
  EXPECT_EQ(prediction.output, console + echoes + table_heading() + rows);
  EXPECT_EQ(dir.read("LogicGates.Res"), table_heading() + rows);
}

// The independent F6.3 above, on values whose text is known by hand.
TEST(VosmerkRoundTrip, IndependentFixedFormatMatchesHandWorkedValues) {
  EXPECT_EQ(f6_3(10.0f), "10.000");
  EXPECT_EQ(f6_3(0.0f), " 0.000");
  EXPECT_EQ(f6_3(5.0f), " 5.000");
  EXPECT_EQ(f6_3(1e-40f), " 0.000");
  // 0.0625 * 1000 = 62.5 exactly: a tie, rounded away from zero.
  EXPECT_EQ(f6_3(0.0625f), " 0.063");
  // 9.9995 and 9.9985 are not singles: the nearest single to the first
  // lies just above it (9.99950027...), to the second just below
  // (9.99849987...).
  EXPECT_EQ(f6_3(9.9995f), "10.000");
  EXPECT_EQ(f6_3(9.9985f), " 9.998");
  EXPECT_EQ(f6_3(0.0005f), " 0.001");  // 0.00050000002...
  EXPECT_EQ(f6_3(7.3105858f), " 7.311");
}

}  // namespace
