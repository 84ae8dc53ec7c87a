#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "data/column_plan.h"
#include "data/program_files.h"
#include "data/table_rows.h"
#include "data/value_preparation.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"
#include "toolkit/scaling.h"

namespace data {

// Gives the plan's columns what the training rows tell of them: each
// numeric input's and target's smallest and largest value (the ranges the
// scaling uses) and an input's mean (its missing values' fill), each text
// column's categories, sorted as classes are, and whether its missing
// values are a category of their own. False, with the fault found, for a
// numeric column without a value in the training rows.
bool add_training_ranges(ColumnPlan& plan, const TableRows& rows, const std::vector<std::size_t>& training,
                         char decimal_mark, toolkit::Findings& findings);

// The targets of a class's output neuron: high for the row's class, low for
// the others.
struct ClassTargets {
  std::size_t classes = 0;  // none without classes
  float low = 0.1f;
  float high = 0.9f;
};

// The rows as the files hold them, made from their lines whenever they are
// asked for: each value as the programs will hold it and the text it is
// written as, scaled by the plan's ranges or as it stands.
class WrittenRows {
 public:
  WrittenRows(const ColumnPlan& plan, toolkit::Scaling scaling, ClassTargets targets, char decimal_mark);

  // A training pattern: the row's inputs, then its targets (one for each
  // class, given the row's, or the numeric ones).
  void pattern(const TableRows& rows, std::size_t r, std::optional<std::size_t> row_class, const ValueOut& out);
  // A dataset: the row's inputs.
  void dataset(const TableRows& rows, std::size_t r, const ValueOut& out);

  // Errors for the values of the rows (their inputs alone, or their inputs
  // and targets) that no single holds once they are scaled, each column's
  // said once.
  void check_scaled(const TableRows& rows, const std::vector<std::size_t>& which, bool with_targets,
                    toolkit::Findings& findings);

  // Input values of the rows that a note counts: how many, and where the
  // first is.
  struct Counted {
    std::size_t values = 0;
    std::size_t first_line = 0;
    std::size_t first_column = 0;  // its index from 0
    std::string first_value;       // as the table holds it
  };
  // The test rows' input values outside the range of the training rows,
  // and their categories the training rows never had.
  Counted outside_training_range(const TableRows& rows, const std::vector<std::size_t>& which);
  Counted unseen_categories(const TableRows& rows, const std::vector<std::size_t>& which);
  // The missing input values of every row of a table that are filled in;
  // one that gives all zeros is an unseen category, and not counted here.
  Counted filled_in(const TableRows& rows);

 private:
  const ColumnPlan::Column& column(std::size_t k) const { return plan_.columns[plan_.values[k]]; }
  // The input values of the rows `which` (every row without it) of which
  // `counts` holds.
  template <class Counts>
  Counted count_inputs(const TableRows& rows, const std::vector<std::size_t>* which, Counts counts);
  // Values 0 to count - 1 of the row read last.
  void give_values(std::size_t count, const ValueOut& out) const;

  const ColumnPlan& plan_;
  toolkit::Scaling scaling_;
  ValuePreparation preparation_;
  ClassTargets targets_;
  RowValues row_;
};

}  // namespace data
