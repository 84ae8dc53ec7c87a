#pragma once

// A prediction run of an import's test rows whose outputs print as a test
// wants them, made by the real Vosmerk: NAME_test.Par, NAME_test.dat and a
// weight file written here, and NAME_test.out as Vosmerk writes it. qvdata
// score computes the outputs again from these files and refuses a results
// table they do not give, so a score test needs the three.
//
// The network is 1-D-O, D the test rows: row d's input is d, and hidden
// neuron k a steep step at k - 1/2 (weight 40, bias -40 (k - 1/2)), about 1
// (within 2E-9) from row k on and about 0 before it. Output j's net input at
// row d is then the sum of its weights from hidden neurons 1 to d; each is
// the step from the logit of its wanted output at row k - 1 to that at row
// k (0 before row 1). A wanted output is ten times the output, as printed;
// 0 and 10 stand for 1E-6 and 1 - 1E-6. The net inputs come out within
// about 1E-5 of the logits, so each output prints as wanted unless it lies
// within 1E-4 of a rounding boundary, which no test's value does.

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"

namespace score_test {

// A value as the weight file holds it: enough digits for any single.
inline std::string weight_text(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", value);
  return text;
}

inline double logit_of_printed(double printed) {
  double output = printed / 10.0;
  if (output < 1e-6) output = 1e-6;
  if (output > 1 - 1e-6) output = 1 - 1e-6;
  return std::log(output / (1 - output));
}

// NAME_test.Par, NAME_test.dat and `weight_file` (FinalWeights.dat unless
// given), by name, for outputs that print as printed[d][j], test row d +
// 1's output j + 1.
inline std::map<std::string, std::string> prediction_run_files(const std::string& name,
                                                               const std::vector<std::vector<double>>& printed,
                                                               const std::string& weight_file = "FinalWeights.dat") {
  const std::size_t rows = printed.size();
  const std::size_t outputs = printed.front().size();
  std::map<std::string, std::string> files;
  files[name + "_test.Par"] = weight_file + " 'weight file'\n" + name + "_test.dat 'dataset file'\n" + name +
                              "_test.out 'results file'\n1 'inputs'\n" + std::to_string(rows) + " 'hidden'\n" +
                              std::to_string(outputs) + " 'outputs'\n" + std::to_string(rows) + " 'datasets'\n";
  std::string& datasets = files[name + "_test.dat"];
  for (std::size_t d = 1; d <= rows; ++d) datasets += std::to_string(d) + " '" + std::to_string(d) + "'\n";
  std::string& weights = files[weight_file];
  for (std::size_t k = 0; k < rows; ++k) weights += " 40\n";
  for (std::size_t j = 0; j < outputs; ++j) {
    double before = 0;
    for (std::size_t k = 0; k < rows; ++k) {
      const double logit = logit_of_printed(printed[k][j]);
      weights += " " + weight_text(logit - before);
      before = logit;
    }
    weights += "\n";
  }
  for (std::size_t k = 0; k < rows; ++k) weights += " " + weight_text(-40.0 * (static_cast<double>(k) + 0.5));
  weights += "\n";
  for (std::size_t j = 0; j < outputs; ++j) weights += " 0";
  weights += "\n";
  return files;
}

inline void write_prediction_run(const test_support::ScratchDir& dir, const std::string& name,
                                 const std::vector<std::vector<double>>& printed,
                                 const std::string& weight_file = "FinalWeights.dat") {
  for (const auto& [file, text] : prediction_run_files(name, printed, weight_file)) dir.write(file, text);
}

// Vosmerk on NAME_test.Par, in the directory.
inline test_support::Result run_vosmerk(const test_support::ScratchDir& dir, const std::string& name) {
  test_support::Options options(dir.path());
  options.input = name + "_test.Par\n";
  return test_support::ProgramRun(VOSMERK_PATH, {}, options).finish();
}

}  // namespace score_test
