#include "data/written_rows.h"

#include <algorithm>

#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"

namespace data {

void add_training_ranges(ColumnPlan& plan, const TableRows& rows, const std::vector<std::size_t>& training,
                         char decimal_mark) {
  std::vector<ColumnPlan::Column>& columns = plan.columns;
  RowValues row(plan, decimal_mark);
  for (std::size_t t = 0; t < training.size(); ++t) {
    row.read(rows, training[t]);
    for (std::size_t k = 0; k < plan.values.size(); ++k) {
      ColumnPlan::Column& column = columns[plan.values[k]];
      const double v = row.value(k);
      column.low = t == 0 ? v : std::min(column.low, v);
      column.high = t == 0 ? v : std::max(column.high, v);
    }
  }
}

WrittenRows::WrittenRows(const ColumnPlan& plan, toolkit::Scaling scaling, ClassTargets targets, char decimal_mark)
    : plan_(plan),
      scaling_(scaling),
      preparation_(scaling, decimal_mark),
      targets_(targets),
      row_(plan, decimal_mark) {}

void WrittenRows::add_values(std::size_t count, std::vector<WrittenValue>& values) const {
  for (std::size_t k = 0; k < count; ++k) preparation_.add(column(k), row_.field(k), values);
}

void WrittenRows::pattern(const TableRows& rows, std::size_t r, std::optional<std::size_t> row_class,
                          std::vector<WrittenValue>& values) {
  row_.read(rows, r);
  values.clear();
  const std::size_t count = targets_.classes > 0 ? plan_.inputs : plan_.values.size();
  values.reserve(count + targets_.classes);
  add_values(count, values);
  for (std::size_t k = 0; k < targets_.classes; ++k) {
    const float t = k == row_class ? targets_.high : targets_.low;
    values.push_back({t, toolkit::shortest(t)});
  }
}

void WrittenRows::dataset(const TableRows& rows, std::size_t r, std::vector<WrittenValue>& values) {
  row_.read(rows, r);
  values.clear();
  values.reserve(plan_.inputs);
  add_values(plan_.inputs, values);
}

void WrittenRows::check_scaled(const TableRows& rows, const std::vector<std::size_t>& which, bool with_targets,
                               toolkit::Findings& findings) {
  if (!scaling_.scaled()) return;
  const std::size_t count = with_targets ? plan_.values.size() : plan_.inputs;
  for (std::size_t r : which) {
    row_.read(rows, r);
    for (std::size_t k = 0; k < count; ++k) {
      const ColumnPlan::Column& c = column(k);
      if (preparation_.fault(c, row_.field(k)) != FieldFault::beyond_scaled_single) continue;
      const std::size_t index = plan_.values[k];
      findings.repeated_error(rows.file + ":" + std::to_string(index) + ":scaled", rows.file, rows.line_number(r),
                              plan_.field_label(index) + " " + toolkit::echoed(row_.text(k)) +
                                  ", scaled by the training range " + toolkit::shortest(c.low) + " to " +
                                  toolkit::shortest(c.high) + ", is no finite single-precision number");
    }
  }
}

WrittenRows::Outside WrittenRows::outside_training_range(const TableRows& rows, const std::vector<std::size_t>& which) {
  Outside outside;
  for (std::size_t r : which) {
    row_.read(rows, r);
    for (std::size_t k = 0; k < plan_.inputs; ++k) {
      if (!preparation_.outside_training_range(column(k), row_.field(k))) continue;
      if (outside.values++ > 0) continue;
      outside.first_line = rows.line_number(r);
      outside.first_column = plan_.values[k];
    }
  }
  return outside;
}

}  // namespace data
