#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/column_plan.h"
#include "data/import_request.h"
#include "data/table_rows.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"

namespace data {

// The classes of an import in the order of their output neurons, and the
// class of each row, counting from 0.
struct Classes {
  std::vector<std::string> names;
  std::vector<std::size_t> of_row;       // of the main table's rows
  std::vector<std::size_t> of_test_row;  // of the rows of --test
};

// The classes of the main table's labels (a split holds some rows of each
// out), named by scikit-learn's first line where it numbers them; or the
// other import's. Nothing, with the faults found, when there are fewer than
// two, a class has one row only, or a row's class is not among them.
std::optional<Classes> decide_classes(const ImportRequest& request, const ColumnPlan& plan,
                                      const toolkit::ImportRecord* other, const TableRows& rows, const TableRows* test,
                                      toolkit::Findings& findings);

}  // namespace data
