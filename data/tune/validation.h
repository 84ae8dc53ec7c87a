#pragma once

#include <cstddef>
#include <vector>

#include "data/tune/tune_rows.h"
#include "network/weight_set.h"

namespace data::tune {

// The validation rows of a search, as the network sees them, and what the
// table's units of each target are.
class ValidationRows {
 public:
  explicit ValidationRows(const TuneRows& rows);

  // How well `weights` do on these rows: the mean, over the rows and the
  // outputs, of the squared difference between target and output, in
  // double precision from the network's single outputs, in row order; for
  // classes the share of rows whose class the score and the predictions
  // give them (data/class_rule.h: the first of the largest outputs as
  // Vosmerk prints them); for numeric targets the root-mean-square error of
  // each target in the table's units.
  struct Measure {
    double error = 0.0;
    double accuracy = 0.0;
    std::vector<double> rmse;
  };
  Measure measure(const network::WeightSet& weights) const;

  std::size_t rows() const { return inputs_.size(); }

 private:
  std::vector<std::vector<float>> inputs_;
  std::vector<std::vector<float>> targets_;
  std::vector<std::size_t> classes_;    // empty without classes
  std::vector<double> unit_of_target_;  // the table's units of one unit of output
};

}  // namespace data::tune
