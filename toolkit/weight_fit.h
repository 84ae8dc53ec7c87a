#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "network/network_shape.h"
#include "network/weight_set.h"
#include "record_io/checker_reads.h"
#include "toolkit/line_survey.h"

// The fit rule of a weight file and a shape, which qvcheck tells and qvdata
// holds its models' weights to: the rows fit when every row read ends at the
// end of a line, the file does not end before the last row, and no values
// follow it.
namespace toolkit {

// Whether the rows of a weight file fit a shape, and where they first do not.
struct WeightFit {
  bool fits = true;
  std::size_t line = 0;
  std::string why;
  bool decimal_comma = false;  // then no shape is the point
  // The failure of the reads, which ends the run.
  std::optional<record_io::StatementFailure> failure;
};

// Told read by read as the program's reads go on, with the lines they used
// from `lines`.
class WeightFitCheck {
 public:
  WeightFitCheck(network::NetworkShape shape, LineSurvey& lines) : shape_(shape), lines_(lines) {}
  void take(const record_io::InspectedRead& read);
  // After the last read; the survey then goes on through every line.
  WeightFit finish();

 private:
  network::NetworkShape shape_;
  LineSurvey& lines_;
  std::size_t reads_ = 0;
  std::size_t last_record_ = 0;
  bool decided_ = false;
  WeightFit fit_;
};

// Reads a weight file with the programs' own reads for `shape`: whether its
// rows fit. `weights` (of the shape), when given, takes the values read;
// `each_line`, when given, is told the values of every line of the file.
WeightFit fit_weight_file(const std::string& file, network::NetworkShape shape, network::WeightSet* weights = nullptr,
                          const std::function<void(std::size_t values)>& each_line = {});

// "2-3-3".
std::string shape_counts(network::NetworkShape shape);
// "2-3-3 (2 inputs, 3 hidden, 3 outputs)".
std::string shape_text(network::NetworkShape shape);

}  // namespace toolkit
