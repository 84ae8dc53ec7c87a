#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "toolkit/findings.h"

namespace check {

// The test rows qvdata writes for NAME_test.Par have their training rows'
// record, NAME.qvdata, beside it. Inputs far outside the training range (by
// more than its width) are ones the network learnt nothing about: rows
// scaled by other factors, or not at all. Warns once, with the count of the
// rest; without such a record it says nothing.
class TrainingRangeWatch {
 public:
  TrainingRangeWatch(const std::string& parameter_file, std::int32_t inputs, toolkit::Findings& findings);
  // Input `input` (from 0) of a dataset, as the dataset file holds it.
  void look(float value, std::size_t input, std::size_t row, std::size_t line);
  void report(const std::string& file, toolkit::Findings& findings) const;

 private:
  std::string record_;
  // Each input's, as the dataset file holds them; none for a category's.
  std::vector<std::optional<std::pair<double, double>>> ranges_;
  std::size_t count_ = 0;
  float value_ = 0;
  std::size_t input_ = 0;
  std::size_t row_ = 0;
  std::size_t line_ = 0;
};

}  // namespace check
