#include "data/program_files.h"

#include <algorithm>

#include "data/number_text.h"

namespace qvdata {
namespace {

// A file name or label as a parameter or dataset record holds it: quoted,
// so that blanks, commas and slashes stay part of it; a quote inside is
// doubled.
std::string quoted(std::string_view name) {
  std::string text = "'";
  for (char c : name) {
    text += c;
    if (c == '\'') text += '\'';
  }
  return text + "'";
}

// A value and its remark, the remark starting in column 22 as in the shipped
// examples.
std::string parameter_record(const std::string& value, const char* remark) {
  std::string record = value;
  record.resize(std::max<std::size_t>(record.size() + 1, 21), ' ');
  return record + "'" + remark + "'\n";
}

std::string values_text(const std::vector<WrittenValue>& values, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) text += (i > from ? " " : "") + values[i].text;
  return text;
}

}  // namespace

std::string pattern_file_text(const TrainingFiles& files) {
  std::string text = files.title + "\n";
  const auto inputs = static_cast<std::size_t>(files.inputs);
  for (const std::vector<WrittenValue>& pattern : files.patterns) {
    text += values_text(pattern, 0, inputs);
    text += (inputs > 0 ? "    " : "") + values_text(pattern, inputs, pattern.size()) + "\n";
  }
  return text;
}

std::string training_parameter_text(const TrainingFiles& files) {
  return parameter_record(quoted(files.pattern_file()), "pattern file") +
         parameter_record(quoted(files.report_file()), "report file") +
         parameter_record(shortest(files.eta), "learning rate Eta") +
         parameter_record(shortest(files.alpha), "momentum Alpha") +
         parameter_record(std::to_string(files.inputs), "input neurons") +
         parameter_record(std::to_string(files.hidden), "hidden neurons") +
         parameter_record(std::to_string(files.outputs), "output neurons") +
         parameter_record(std::to_string(files.patterns.size()), "patterns") +
         parameter_record(shortest(files.tolerance), "Error Tolerance");
}

std::string dataset_file_text(const PredictionFiles& files) {
  std::string text;
  for (std::size_t d = 0; d < files.datasets.size(); ++d) {
    const std::vector<WrittenValue>& inputs = files.datasets[d];
    text += values_text(inputs, 0, inputs.size()) + (inputs.empty() ? "" : "    ") +
            quoted(PredictionFiles::label(d)) + "\n";
  }
  return text;
}

std::string prediction_parameter_text(const PredictionFiles& files) {
  return parameter_record(quoted(files.weight_file()), "weight file") +
         parameter_record(quoted(files.dataset_file()), "dataset file") +
         parameter_record(quoted(files.results_file()), "results file") +
         parameter_record(std::to_string(files.inputs), "input neurons") +
         parameter_record(std::to_string(files.hidden), "hidden neurons") +
         parameter_record(std::to_string(files.outputs), "output neurons") +
         parameter_record(std::to_string(files.datasets.size()), "datasets");
}

}  // namespace qvdata
