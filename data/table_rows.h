#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/column_plan.h"
#include "data/csv_table.h"
#include "data/import_request.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"

namespace data {

// The rows of one table that the import takes: the data lines whose every
// numeric value is a number that a single holds or missing, with a class
// label where the plan has classes; a line without its class or a target's
// value is left out, with a note, and one without an input's (a number or
// a text) where the missing values are not filled in. A row is its line in
// the table, so the rows take little memory beside the table's bytes.
struct TableRows {
  std::string file;
  const Table* table = nullptr;
  std::vector<std::size_t> lines;        // each row's index into table->lines
  std::vector<std::size_t> labels;       // each row's class label, an index into label_texts
  std::vector<std::string> label_texts;  // every label the rows hold, in the order first held

  std::size_t size() const { return lines.size(); }
  std::size_t line_number(std::size_t row) const { return table->lines[lines[row]].number; }
};

// The rows of the main table, from its first data line; every fault of a
// line is said, and such a line is no row.
TableRows load_rows(const ImportRequest& request, const ColumnPlan& plan, const Table& table,
                    toolkit::Findings& findings);

// The rows of the table of --test, whose header must name the main table's
// columns.
TableRows load_test_rows(const ImportRequest& request, const toolkit::ImportRecord* other, const ColumnPlan& plan,
                         const Table& table, toolkit::Findings& findings);

// The values of a row's plan columns, read from its line again as they are
// asked for, in order: a row of many columns takes no memory of its own.
class RowValues {
 public:
  RowValues(const ColumnPlan& plan, char decimal_mark) : plan_(plan), decimal_mark_(decimal_mark) {}

  // Row `r` of `rows`, whose values load_rows found to be numbers.
  void read(const TableRows& rows, std::size_t r);
  std::size_t size() const { return plan_.values.size(); }
  // Gives the field of each value from `from` to `to` - 1 in turn, as the
  // table holds it, to `take(k, field)`; the field lasts until `take`
  // returns.
  template <class Take>
  void visit(std::size_t from, std::size_t to, Take take) const;
  // Whether the field of value k is a number: not a text column's, nor
  // missing.
  bool present(std::size_t k, std::string_view field) const;
  // The field of value k as a double, NaN where it is no number.
  double value(std::size_t k, std::string_view field) const;
  // A number's field as the programs read its text.
  std::string text(std::string_view field) const;

 private:
  const ColumnPlan& plan_;
  char decimal_mark_;
  std::string_view line_;
  char separator_ = ',';
};

template <class Take>
void RowValues::visit(std::size_t from, std::size_t to, Take take) const {
  // The inputs' columns, and the targets', come in the line's order: the
  // line is read once for each.
  std::optional<FieldReader> reader;
  std::size_t next_column = 0;
  std::string_view field;
  for (std::size_t k = from; k < to; ++k) {
    const std::size_t c = plan_.values[k];
    if (!reader || c < next_column) {
      reader.emplace(line_, separator_);
      next_column = 0;
    }
    for (; next_column <= c; ++next_column) reader->next(field);
    take(k, field);
  }
}

}  // namespace data
