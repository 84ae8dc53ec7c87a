#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// One row of Vosmerk's results table: the dataset's label and ten times
// one output, as printed; nothing where the output is not a number.
struct ResultRow {
  std::size_t line = 0;
  std::string label;  // without the blanks that pad it
  std::string field;  // the output's field as printed, blanks and all
  std::optional<double> value;
};

// The output's field of a row, as Vosmerk prints it for an output.
std::string printed_output(float output);

// The value of an output's field as printed (ten times the output), or
// nothing for an output that is not a number, printed as NaN; or why the
// field is neither.
struct PrintedValue {
  bool readable = false;
  std::optional<double> value;
};
PrintedValue printed_value(std::string_view field);

// The rows of a results file after its four heading records, or why it is
// not Vosmerk's table.
struct ReadResults {
  std::optional<std::vector<ResultRow>> rows;
  std::size_t line = 0;  // where it fails to be one
  std::string error;
};
ReadResults read_results_table(const std::string& path);

}  // namespace data
