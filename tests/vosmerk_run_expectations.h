#pragma once

// The records the prediction program is expected to write and the parameter
// files it reads, built from their layouts. Shared by the Vosmerk end-to-end
// tests.

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "record_text.h"
#include "reference_fields.h"

namespace predict_test {

using test_support::blanks;
using test_support::lines;
using test_support::padded;
using test_support::records;
using test_support::reference_list_integer;
using test_support::system_error_line;

// The console records of the prompt, its empty record and the hint.
inline std::string prompt_records() {
  return records(
      {blanks(5) + "Please give me the file for parameter", "", " You can enter Vosmerk.Par as the file name"});
}

// The echo of a parameter record with a text value: the text opens the
// record behind one blank, the remark follows it directly.
inline std::string text_echo(std::string_view value, std::string_view remark) {
  return records({" " + padded(value, 20) + padded(remark, 20)});
}

// The echo of a parameter record with a count: the list-directed integer
// field, then the remark directly.
inline std::string count_echo(std::int32_t value, std::string_view remark) {
  return records({reference_list_integer(value) + padded(remark, 20)});
}

inline std::string results_line(std::string_view results_file) {
  return records({" Results will be stored in  " + padded(results_file, 20)});
}

// The four heading records of the results table, column by column.
inline std::string table_heading() {
  return records({blanks(5) + "For dataset " + blanks(5) + "Calculated Output",
                  blanks(6) + "(Strata)" + blanks(14) + "(DF)",
                  blanks(5) + std::string(12, '-') + blanks(5) + std::string(17, '-'), ""});
}

// One results row: the label in columns 8 to 17, the six columns of the
// scaled output in columns 28 to 33.
inline std::string table_row(std::string_view label, std::string_view f6_3) {
  return records({blanks(7) + padded(label, 10) + blanks(10) + std::string(f6_3)});
}

// The seven records of a prediction parameter file, each a value and a
// one-word remark.
struct PredictionParameters {
  std::string weight_file = "weights.dat";
  std::string dataset_file = "datasets.dat";
  std::string results_file = "results.dat";
  std::int32_t inputs = 0;
  std::int32_t hidden = 0;
  std::int32_t outputs = 0;
  std::int32_t datasets = 0;

  static constexpr std::string_view weight_remark = "weightfile";
  static constexpr std::string_view dataset_remark = "datasetfile";
  static constexpr std::string_view results_remark = "resultsfile";
  static constexpr std::string_view inputs_remark = "inputneurons";
  static constexpr std::string_view hidden_remark = "hiddenneurons";
  static constexpr std::string_view outputs_remark = "outputneurons";
  static constexpr std::string_view datasets_remark = "datasets";

  std::string file_text() const {
    auto record = [](std::string_view value, std::string_view remark) {
      return std::string(value) + "   " + std::string(remark) + "\n";
    };
    return record(weight_file, weight_remark) + record(dataset_file, dataset_remark) +
           record(results_file, results_remark) + record(std::to_string(inputs), inputs_remark) +
           record(std::to_string(hidden), hidden_remark) + record(std::to_string(outputs), outputs_remark) +
           record(std::to_string(datasets), datasets_remark);
  }

  // The console up to the connections: prompt, hint, the three name echoes
  // and the results line.
  std::string console_before_connections() const {
    return prompt_records() + text_echo(weight_file, weight_remark) + text_echo(dataset_file, dataset_remark) +
           text_echo(results_file, results_remark) + results_line(results_file);
  }

  // The console up to the first dataset: everything above and the four count echoes.
  std::string console_before_datasets() const {
    return console_before_connections() + count_echo(inputs, inputs_remark) + count_echo(hidden, hidden_remark) +
           count_echo(outputs, outputs_remark) + count_echo(datasets, datasets_remark);
  }
};

// List-directed single fields (15 columns) of the values the tests use,
// worked out by hand from the real form: zero in exponent form, otherwise
// 7 significant digits in F11.(7-k) and 4 blanks.
inline const std::string zero_field = "  0.0000000E+00";
inline const std::string one_field = "   1.000000    ";
inline const std::string five_field = "   5.000000    ";
inline const std::string hundred_field = "   100.0000    ";
inline const std::string minus_hundred_field = "  -100.0000    ";

// The system's own description of "file not found", the first line of a
// report of a missing file.
inline std::string missing_file_line() { return system_error_line(ENOENT); }

}  // namespace predict_test
