/*
 * Copies the validation rows out of the tuning rows once, then scores weight sets against those
 * copies. The constructor settles which extra measure applies: it keeps either each row's class or
 * a factor per numeric target. measure runs every row through the network, sums the squared
 * differences, and adds accuracy or rmse according to which of the two vectors was filled. Its
 * buffers are local, so one call leaves nothing behind for the next.
 */
#include "data/tune/validation.h"

#include <cmath>
#include <optional>

#include "data/class_rule.h"
#include "data/results_table.h"
#include "network/forward_pass.h"
#include "toolkit/scaling.h"

namespace data::tune {

ValidationRows::ValidationRows(const TuneRows& rows) {
  for (std::size_t p : rows.validation) {
    inputs_.emplace_back(rows.patterns.inputs(p).begin(), rows.patterns.inputs(p).end());
    targets_.emplace_back(rows.patterns.targets(p).begin(), rows.patterns.targets(p).end());
    // Pushed in step with the inputs and targets, so one index r fits all three vectors.
    if (rows.has_classes()) classes_.push_back(rows.classes[p]);
  }
  if (rows.has_classes()) return;
  // The scaling rule is linear: an output's distance in the table's units.
  const toolkit::Scaling scaling(rows.record);
  // If output 0 stands for 20 and output 1 for 70 in the table, the factor is 50.
  for (const toolkit::ImportRecord::Column* column : rows.record.with_role(toolkit::ImportRecord::Role::target))
    unit_of_target_.push_back(std::abs(scaling.value_of_output(*column, 1.0) - scaling.value_of_output(*column, 0.0)));
}

ValidationRows::Measure ValidationRows::measure(const network::WeightSet& weights) const {
  std::vector<float> hidden(weights.hidden());
  std::vector<float> outputs(weights.outputs());
  std::vector<double> squares(weights.outputs(), 0.0);
  std::vector<std::optional<double>> printed(weights.outputs());
  double sum = 0.0;
  std::size_t right = 0;
  for (std::size_t r = 0; r < inputs_.size(); ++r) {
    network::forward_pass(weights, inputs_[r], hidden, outputs);
    for (std::size_t j = 0; j < outputs.size(); ++j) {
      const double difference = static_cast<double>(targets_[r][j]) - static_cast<double>(outputs[j]);
      sum += difference * difference;
      squares[j] += difference * difference;
    }
    if (classes_.empty()) continue;
    // Outputs that differ only beyond the printed digits become equal here, so the class can
    // differ from the one the raw outputs would give.
    for (std::size_t j = 0; j < outputs.size(); ++j) printed[j] = printed_value(printed_output(outputs[j])).value;
    if (predicted_class(printed) == classes_[r]) ++right;
  }
  Measure m;
  const double rows = static_cast<double>(inputs_.size());
  // Needs at least one row, as the row count is a divisor. A sum of 0.6 over 4 rows and 3 outputs
  // gives 0.05.
  m.error = sum / (rows * static_cast<double>(weights.outputs()));
  if (!classes_.empty()) m.accuracy = static_cast<double>(right) / rows;
  for (std::size_t j = 0; j < unit_of_target_.size(); ++j)
    m.rmse.push_back(std::sqrt(squares[j] / rows) * unit_of_target_[j]);
  return m;
}

}  // namespace data::tune
