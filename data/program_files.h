#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "network/file_names.h"
#include "predict/prediction_settings.h"
#include "train/training_settings.h"

namespace data {

// A value as the programs will hold it, and the text it is written as.
struct WrittenValue {
  float value = 0.0f;
  std::string text;
};

// Takes the values of one pattern or dataset in turn, each as the programs
// will hold it and the text it is written as.
using ValueOut = std::function<void(float value, std::string_view text)>;

// Gives the values of one pattern or dataset, by its number from 0, to
// `out`: made anew when its file is written and when it is read back, so
// that no file's values are held whole, nor a wide row's.
using ValuesOf = std::function<void(std::size_t row, const ValueOut& out)>;

// Takes a file's text a piece at a time.
using TextOut = std::function<void(std::string_view piece)>;

// What a training run reads: NAME.Par and the pattern file it names.
struct TrainingFiles {
  std::string base;   // NAME without its directory
  std::string title;  // the pattern file's title line
  std::int32_t inputs = 0;
  std::int32_t hidden = 0;
  std::int32_t outputs = 0;
  double eta = 0.0;
  double alpha = 0.0;
  double tolerance = 0.0;
  std::size_t patterns = 0;
  ValuesOf pattern;  // a pattern's inputs, then its targets

  std::string pattern_file() const { return base + ".Pat"; }
  std::string report_file() const { return base + ".Res"; }
  std::string parameter_file() const { return base + ".Par"; }
};

// What a prediction run of the test rows reads: NAME_test.Par and the
// dataset file it names; its label of each dataset is its row number.
struct PredictionFiles {
  std::string base;
  std::int32_t inputs = 0;
  std::int32_t hidden = 0;
  std::int32_t outputs = 0;
  std::size_t datasets = 0;
  ValuesOf dataset;  // a dataset's inputs

  std::string weight_file() const { return network::final_weights_name; }
  std::string dataset_file() const { return base + "_test.dat"; }
  std::string results_file() const { return base + "_test.out"; }
  std::string parameter_file() const { return base + "_test.Par"; }
  static std::string label(std::size_t d) { return std::to_string(d + 1); }
};

// The longest NAME: NAME_test.Par, the longest name the import writes into
// a parameter file, must fit the programs' 20 characters.
constexpr std::size_t longest_base = network::file_name_length - std::string_view("_test.Par").size();

// What a program reads from the parameter file the import writes. Every
// name fits the 20 characters whole: the command line keeps NAME within
// longest_base.
train::TrainingSettings training_settings(const TrainingFiles& files);
predict::PredictionSettings prediction_settings(const PredictionFiles& files);

// The files' texts; the pattern and dataset files a record at a time.
void write_pattern_file(const TrainingFiles& files, const TextOut& out);
std::string training_parameter_text(const TrainingFiles& files);
void write_dataset_file(const PredictionFiles& files, const TextOut& out);
// A parameter file's text for settings as a program holds them: a tune
// writes back the settings it read, with the ones it chose.
std::string training_parameter_text(const train::TrainingSettings& settings);
std::string prediction_parameter_text(const predict::PredictionSettings& settings);
std::string prediction_parameter_text(const PredictionFiles& files);

}  // namespace data
