#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "data/class_decision.h"
#include "data/import_request.h"
#include "data/table_rows.h"
#include "toolkit/findings.h"

namespace data {

// Which rows train, in which order, and which test.
struct RowAssignment {
  std::vector<std::size_t> training;  // rows of the main table, in the order of the pattern file
  std::vector<std::size_t> test;      // rows of the test rows' table, in its order
  bool test_of_second_table = false;  // the test rows are those of --test, else the main table's
  // Whether the training rows are shuffled with the seed; else they keep the
  // table's order.
  bool shuffled = false;
};

// The rows of --test test; a split holds out a fraction of each class (of
// every row without classes); another import alone makes every row a test
// row; else every row trains. `classes` gives each row's class where there
// are classes. Nothing, with the fault found, when a split holds out no row.
std::optional<RowAssignment> assign_rows(const ImportRequest& request, const TableRows& rows, const TableRows* test,
                                         const Classes* classes, bool other_import, toolkit::Findings& findings);

// A note when training rows that keep the table's order hold one class in a
// long run, which on-line training learns poorly.
void note_long_runs(const ImportRequest& request, const RowAssignment& assignment, const TableRows& rows,
                    const Classes& classes, toolkit::Findings& findings);

}  // namespace data
