#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "check/line_survey.h"
#include "check/shape_search.h"
#include "network/network_shape.h"
#include "record_io/checker_reads.h"

namespace check {

// Whether the rows of a weight file fit a shape, and where they first do not.
struct WeightFit {
  bool fits = true;
  std::size_t line = 0;
  std::string why;
  bool decimal_comma = false;  // then no shape is the point
  // The failure of the reads, which ends the run.
  std::optional<record_io::StatementFailure> failure;
};

// The rows fit when every row read ends at the end of a line, the file does
// not end before the last row, and no values follow it. Told read by read as
// the program's reads go on, with the lines they used from `lines`.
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
// rows fit, and where its lines end when `ends` is given.
WeightFit fit_weight_file(const std::string& file, network::NetworkShape shape, LineEnds* ends = nullptr);

// A weight file checked against a shape: whether its rows fit it and, when
// they do not, the shapes they fit (at most three, nearest first), each
// read once more with the programs' own reads to be sure. No shape is
// searched for where a value is the point: a decimal comma, or a value that
// is no number or does not fit a single, which every shape would read.
struct WeightFileCheck {
  WeightFit fit;
  bool searched = false;
  bool searched_all = true;  // false where the search stopped short
  std::vector<network::NetworkShape> fitting;
};
WeightFileCheck check_weight_file(const std::string& file, network::NetworkShape shape);

// "2-3-3 (2 inputs, 3 hidden, 3 outputs)".
std::string shape_text(network::NetworkShape shape);

}  // namespace check
