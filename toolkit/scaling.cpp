/*
 * Maps a column's values to the numbers in the files and back, linearly over its training range;
 * rule() puts the same arithmetic into words.
 */
#include "toolkit/scaling.h"

#include "toolkit/number_text.h"

namespace toolkit {
namespace {

bool is_input(const ImportRecord::Column& column) { return column.role == ImportRecord::Role::input; }

}  // namespace

double Scaling::written(const ImportRecord::Column& column, double value) const {
  if (!scaled_) return value;
  const double range = column.high - column.low;
  // With a range of 4.3 to 7.7, 5.15 gives 0.85 / 3.4 = 0.25; as a target between 0.1 and 0.9 it
  // becomes 0.1 + 0.8 * 0.25 = 0.3.
  const double x = range > 0 ? (value - column.low) / range : 0.0;
  if (is_input(column)) return x;
  return range > 0 ? low_target_ + (high_target_ - low_target_) * x : (low_target_ + high_target_) / 2;
}

double Scaling::value_of_output(const ImportRecord::Column& column, double output) const {
  if (!scaled_) return output;
  const double range = column.high - column.low;
  // The inverse of written(), for targets that differ: 0.3 gives 4.3 + 0.2 * 3.4 / 0.8 = 5.15.
  return range > 0 ? column.low + (output - low_target_) * range / (high_target_ - low_target_) : column.low;
}

std::string Scaling::rule(const ImportRecord::Column& column) const {
  const double range = column.high - column.low;
  const std::string low = shortest(column.low);
  if (!(range > 0))
    return "always " + low + ", written as " + shortest(static_cast<float>(written(column, column.low)));
  if (is_input(column)) return "(value - " + low + ") / " + derived(range);
  const double targets = high_target_ - low_target_;
  return shortest(low_target_) + " + " + derived(targets) + " * (value - " + low + ") / " + derived(range) +
         "; back: value = " + low + " + (output - " + shortest(low_target_) + ") * " + derived(range / targets);
}

}  // namespace toolkit
