#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/csv_table.h"
#include "data/import_request.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"

namespace data {

// The columns of an import and what each is for.
struct ColumnPlan {
  using Column = toolkit::ImportRecord::Column;

  // Every column a line of the table holds, in order, with its role and
  // name, and once the training rows are known the range of each input and
  // target.
  std::vector<Column> columns;
  // The columns whose values the files hold: the inputs, then the targets.
  std::vector<std::size_t> values;
  std::size_t inputs = 0;  // how many of `values` are inputs
  std::optional<std::size_t> class_column;
  bool truth = true;                // the rows hold their classes or targets
  std::size_t first_data_line = 0;  // 1 when the first line is a header
  std::optional<std::vector<std::string>> header_names;
  std::optional<std::vector<std::string>> class_names;  // of scikit-learn's first line
  toolkit::MissingValues missing;                       // the request's, or the other import's

  bool classes() const { return class_column.has_value(); }
  // The input neurons of the input columns, once a text column's categories
  // are known.
  std::size_t input_neurons() const;
  std::size_t targets() const { return values.size() - inputs; }
  // "field 3 (width)": a column as a message names it.
  std::string field_label(std::size_t column) const;
};

// A column's name where the header gives none.
std::string default_column_name(std::size_t number);

// The missing values of the command line: an empty field, NA, NaN, ? and
// those of --missing-values; filled in unless --missing drop.
toolkit::MissingValues missing_values_of(const ImportRequest& request);

// The plan for a table's columns: by the command line, or the columns of
// the other import (whose record `other` is). Nothing, with the fault
// found, when the table's first lines and the request do not go together.
std::optional<ColumnPlan> plan_columns(const ImportRequest& request, const toolkit::ImportRecord* other,
                                       const Table& table, toolkit::Findings& findings);

// The error of a line whose count of fields is not the plan's, said once
// for each count.
void field_count_error(const ImportRequest& request, const ColumnPlan& plan, char separator, const std::string& file,
                       std::size_t line, std::size_t fields, toolkit::Findings& findings);

// The columns that may hold text, by index from 0, as far as the command
// line or the other import tells them: the class, those left out and those
// of --text.
std::set<std::size_t> text_columns(const ImportRequest& request, const toolkit::ImportRecord* other);

}  // namespace data
