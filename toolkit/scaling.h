#pragma once

#include <string>

#include "toolkit/import_record.h"

namespace toolkit {

// How an import writes a column's values to the programs' files, and how an
// output of the network reads back as a target's value in the table's units.
// Scaled, by the training rows' range [low, high] of the column: an input to
// [0, 1], a numeric target to [low target, high target]; a column that never
// changed in training to 0, or to the middle of the targets. Not scaled, a
// value as it stands.
class Scaling {
 public:
  Scaling(bool scaled, double low_target, double high_target)
      : scaled_(scaled), low_target_(low_target), high_target_(high_target) {}
  // The scaling an import's record says it wrote with.
  explicit Scaling(const ImportRecord& record) : Scaling(record.scaled, record.low_target, record.high_target) {}

  bool scaled() const { return scaled_; }
  double low_target() const { return low_target_; }
  double high_target() const { return high_target_; }

  // A value of an input or target column as the files hold it, before it is
  // stored as a single.
  double written(const ImportRecord::Column& column, double value) const;

  // A target's value for an output of the network.
  double value_of_output(const ImportRecord::Column& column, double output) const;

  // The rule for a scaled column, as the import tells it: "(value - 4.3) /
  // 3.4"; for a target, the way back too; "always 5, written as 0".
  std::string rule(const ImportRecord::Column& column) const;

 private:
  bool scaled_;
  double low_target_;
  double high_target_;
};

}  // namespace toolkit
