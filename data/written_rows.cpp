/*
 * Learns ranges, means and categories from the training rows, then uses them to render rows as the
 * values the files hold. add_training_ranges has to fill the plan before WrittenRows gives or
 * checks values, since those calls read the ranges, fills and categories from it. Each WrittenRows
 * method reads a row into the shared row_, visits its fields by their index in plan.values and
 * hands them to ValuePreparation. The next read replaces that row, so an object serves one row at
 * a time and a callback must not start another read on it.
 */
#include "data/written_rows.h"

#include <algorithm>
#include <map>
#include <set>

#include "data/class_order.h"

#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"

namespace data {

// One pass over the training rows collects, and a second over the plan's values concludes. The
// index k counts the plan's values, inputs first and numeric targets from plan.inputs on, while
// plan.values[k] is the column's index in the table.
bool add_training_ranges(ColumnPlan& plan, const TableRows& rows, const std::vector<std::size_t>& training,
                         char decimal_mark, toolkit::Findings& findings) {
  std::vector<ColumnPlan::Column>& columns = plan.columns;
  RowValues row(plan, decimal_mark);
  std::vector<std::size_t> present(plan.values.size(), 0);
  std::vector<double> sums(plan.values.size(), 0.0);
  // The text columns' categories, by the index of their value.
  std::map<std::size_t, std::set<std::string>> categories;
  for (std::size_t r : training) {
    row.read(rows, r);
    row.visit(0, plan.values.size(), [&](std::size_t k, std::string_view field) {
      ColumnPlan::Column& column = columns[plan.values[k]];
      if (column.text) {
        // The mark of a missing value is kept out of the categories. The flag is only ever set
        // here, so it must be false in the plan beforehand.
        if (plan.missing.is_missing(field))
          column.missing_category = true;
        else
          categories[k].emplace(field);
        return;
      }
      if (!row.present(k, field)) return;
      const double v = row.value(k, field);
      // The first value present sets both bounds, whatever the plan held before. The fields 3,
      // missing, 7 and 5 give a range of 3 to 7 and a sum of 15 over three values, so a mean of 5.
      column.low = present[k] == 0 ? v : std::min(column.low, v);
      column.high = present[k] == 0 ? v : std::max(column.high, v);
      sums[k] += v;
      ++present[k];
    });
  }
  bool ok = true;
  for (std::size_t k = 0; k < plan.values.size(); ++k) {
    ColumnPlan::Column& column = columns[plan.values[k]];
    if (column.text) {
      // A column whose training fields are all missing gets an empty list here, leaving the
      // missing category as its only value.
      column.categories = sorted_classes(categories[k], decimal_mark);
    } else if (present[k] > 0) {
      // Targets get a range but no fill, as only inputs have missing values filled in.
      if (k < plan.inputs) column.fill = sums[k] / static_cast<double>(present[k]);
    } else if (!training.empty()) {
      // The loop goes on after an error, so every such column is named in one run. The option
      // counts columns from 1: index 4 is shown as --ignore 5. With no training rows at all,
      // nothing is reported.
      findings.error(rows.file, 0,
                     plan.field_label(plan.values[k]) + " holds no value in the training rows: --ignore " +
                         std::to_string(plan.values[k] + 1) + " leaves it out");
      ok = false;
    }
  }
  return ok;
}

// The plan is held by reference and must outlive this object, whereas its rule for missing values
// is passed on to the preparation here and should be settled by then.
WrittenRows::WrittenRows(const ColumnPlan& plan, toolkit::Scaling scaling, ClassTargets targets, char decimal_mark)
    : plan_(plan),
      scaling_(scaling),
      preparation_(scaling, plan.missing, decimal_mark),
      targets_(targets),
      row_(plan, decimal_mark) {}

void WrittenRows::give_values(std::size_t count, const ValueOut& out) const {
  row_.visit(0, count, [&](std::size_t k, std::string_view field) { preparation_.give(column(k), field, out); });
}

void WrittenRows::pattern(const TableRows& rows, std::size_t r, std::optional<std::size_t> row_class,
                          const ValueOut& out) {
  row_.read(rows, r);
  // With classes only the inputs come from the row's fields, and the targets are made from its
  // class below.
  give_values(targets_.classes > 0 ? plan_.inputs : plan_.values.size(), out);
  // With three classes, row class 1 and the default targets this gives 0.1, 0.9, 0.1. An empty
  // row_class equals no k, so all targets are low.
  for (std::size_t k = 0; k < targets_.classes; ++k) {
    const float t = k == row_class ? targets_.high : targets_.low;
    out(t, toolkit::shortest(t));
  }
}

void WrittenRows::dataset(const TableRows& rows, std::size_t r, const ValueOut& out) {
  row_.read(rows, r);
  give_values(plan_.inputs, out);
}

void WrittenRows::check_scaled(const TableRows& rows, const std::vector<std::size_t>& which, bool with_targets,
                               toolkit::Findings& findings) {
  // Unscaled values cannot have the one fault looked for here.
  if (!scaling_.scaled()) return;
  const std::size_t count = with_targets ? plan_.values.size() : plan_.inputs;
  for (std::size_t r : which) {
    row_.read(rows, r);
    row_.visit(0, count, [&](std::size_t k, std::string_view field) {
      const ColumnPlan::Column& c = column(k);
      // Other faults are passed over in silence, so a caller has to look for them separately.
      if (preparation_.fault(c, field) != FieldFault::beyond_scaled_single) return;
      const std::size_t index = plan_.values[k];
      // The first argument is a key made of file and column, the same for every row, by which
      // repeated findings of one column are recognised.
      findings.repeated_error(rows.file + ":" + std::to_string(index) + ":scaled", rows.file, rows.line_number(r),
                              plan_.field_label(index) + " " + toolkit::echoed(row_.text(field)) +
                                  ", scaled by the training range " + toolkit::shortest(c.low) + " to " +
                                  toolkit::shortest(c.high) + ", is no finite single-precision number");
    });
  }
}

// Shared by the three counts below, which differ only in their test and in the rows they cover.
// Targets are never visited, as the visit ends at plan_.inputs.
template <class Counts>
WrittenRows::Counted WrittenRows::count_inputs(const TableRows& rows, const std::vector<std::size_t>* which,
                                               Counts counts) {
  Counted counted;
  const std::size_t size = which ? which->size() : rows.size();
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t r = which ? (*which)[i] : i;
    row_.read(rows, r);
    row_.visit(0, plan_.inputs, [&](std::size_t k, std::string_view field) {
      if (!counts(column(k), field) || counted.values++ > 0) return;
      counted.first_line = rows.line_number(r);
      counted.first_column = plan_.values[k];
      counted.first_value = std::string(field);
    });
  }
  return counted;
}

// The rows must hold no faulty numbers, since the test parses each numeric field without checking
// the result.
WrittenRows::Counted WrittenRows::outside_training_range(const TableRows& rows, const std::vector<std::size_t>& which) {
  return count_inputs(rows, &which, [this](const ColumnPlan::Column& c, std::string_view field) {
    return preparation_.outside_training_range(c, field);
  });
}

// A missing value in a text column counts here too when the training rows had none in that column.
WrittenRows::Counted WrittenRows::unseen_categories(const TableRows& rows, const std::vector<std::size_t>& which) {
  return count_inputs(rows, &which, [this](const ColumnPlan::Column& c, std::string_view field) {
    return preparation_.unseen(c, field);
  });
}

// The null pointer stands for the whole table, so no list of row indexes is needed.
WrittenRows::Counted WrittenRows::filled_in(const TableRows& rows) {
  return count_inputs(rows, nullptr, [this](const ColumnPlan::Column& c, std::string_view field) {
    return preparation_.filled_in(c, field);
  });
}

}  // namespace data
