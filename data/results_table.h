#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace data {

// One row of Vosmerk's results table: the dataset's label and ten times
// one output, as printed; nothing where the output is not a number.
struct ResultRow {
  std::size_t line = 0;
  std::string label;  // without the blanks that pad it
  std::optional<double> value;
};

// The rows of a results file after its four heading records, or why it is
// not Vosmerk's table.
struct ReadResults {
  std::optional<std::vector<ResultRow>> rows;
  std::size_t line = 0;  // where it fails to be one
  std::string error;
};
ReadResults read_results_table(const std::string& path);

}  // namespace data
