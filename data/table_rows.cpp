/*
 * Turns the data lines of a table into the rows an import takes, and reads a kept row's values
 * back later. RowLoader passes over the lines once: it splits each into one reused field buffer,
 * checks its field count, its numbers and its missing values, and keeps a good line only as an
 * index into the table. Faults go to the shared findings line by line, while rows left out for a
 * missing value are tallied and noted after the loop. RowValues reads the kept lines again, so it
 * relies on the checks made here and on the table outliving the rows.
 */
#include "data/table_rows.h"

#include <limits>
#include <unordered_map>

#include "data/column_choice.h"
#include "data/column_survey.h"
#include "data/number_field.h"
#include "data/value_preparation.h"
#include "toolkit/counted.h"
#include "toolkit/error_words.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::echoed;

// Keeps references to the request, the plan and the findings, so it must not outlive them; both
// callers use a temporary for a single load.
class RowLoader {
 public:
  RowLoader(const ImportRequest& request, const ColumnPlan& plan, toolkit::Findings& findings)
      : request_(request), plan_(plan), findings_(findings), decimal_mark_(request.decimal_comma ? ',' : '.') {}

  // `first` is the index of the first data line, so 1 skips a header; a `first` at or past the end
  // gives no rows.
  TableRows load(const Table& table, const std::string& file, std::size_t first) {
    TableRows rows{file, &table, {}, {}, {}};
    std::unordered_map<std::string, std::size_t> label_index;
    const bool labelled = plan_.class_column && plan_.truth;
    LeftOut no_class, no_target, no_input;
    for (std::size_t n = first; n < table.lines.size(); ++n) {
      const TableLine& line = table.lines[n];
      split_fields(table.text(line), table.separator, fields_);
      // The count has to match before anything below uses a plan column as an index into fields_.
      // A line that fails here is reported and reaches none of the tallies.
      if (fields_.size() != plan_.columns.size()) {
        field_count_error(request_, plan_, table.separator, file, line.number, fields_.size(), findings_);
        continue;
      }
      bool whole = true;
      std::optional<std::size_t> missing_target, missing_input;
      for (std::size_t k = 0; k < plan_.values.size(); ++k) {
        const std::size_t c = plan_.values[k];
        if (plan_.missing.is_missing(fields_[c])) {
          // plan_.values holds the inputs first and the targets after them: with 3 inputs, k = 2
          // is the last input and k = 3 the first target. Only the first missing column of each
          // kind is remembered, for the note.
          std::optional<std::size_t>& missing = k < plan_.inputs ? missing_input : missing_target;
          if (!missing) missing = c;
          continue;
        }
        if (plan_.columns[c].text) continue;
        // is_number stands on the left so that it runs even when `whole` is already false; every
        // bad number of a line is then reported, not just the first.
        whole = is_number(file, line.number, c) && whole;
      }
      if (!whole) continue;
      // A row without its class or a target's value teaches nothing and
      // tests nothing; one without an input's only where they are not
      // filled in.
      if (labelled && plan_.missing.is_missing(fields_[*plan_.class_column])) {
        // A row enters one tally at most, in the order class, target, input: a row without both
        // its class and an input counts only here.
        no_class.add(line.number, *plan_.class_column);
        continue;
      }
      if (missing_target) {
        no_target.add(line.number, *missing_target);
        continue;
      }
      if (missing_input && !plan_.missing.fill) {
        no_input.add(line.number, *missing_input);
        continue;
      }
      if (missing_input && !can_fill(file, line.number)) continue;
      rows.lines.push_back(n);
      if (labelled) {
        std::string& label = fields_[*plan_.class_column];
        // Labels are numbered in the order they first appear: rows b, a, b give label_texts {b, a}
        // and labels 0, 1, 0. The size passed is the one before push_back, so it is the index a
        // new label is about to get.
        auto [at, added] = label_index.try_emplace(label, rows.label_texts.size());
        if (added) rows.label_texts.push_back(label);
        rows.labels.push_back(at->second);
      }
    }
    // The notes wait until the loop is over because each gives the total of its reason.
    note_left_out(file, no_class, "whose class is missing, in ");
    note_left_out(file, no_target, "whose target is missing, the first in ");
    note_left_out(file, no_input, "whose input is missing (--missing drop), the first in ");
    return rows;
  }

 private:
  // The rows left out for one reason: how many, and the first's line and
  // column.
  struct LeftOut {
    std::size_t rows = 0;
    std::size_t first_line = 0;
    std::size_t first_column = 0;
    void add(std::size_t line, std::size_t column) {
      // The increment comes after the comparison, so only the first call goes on to store a
      // position; later calls just count.
      if (rows++ > 0) return;
      first_line = line;
      first_column = column;
    }
  };

  void note_left_out(const std::string& file, const LeftOut& left_out, const std::string& why) {
    if (left_out.rows == 0) return;
    findings_.note(
        file, left_out.first_line,
        toolkit::counted(left_out.rows, "row") + " left out, " + why + plan_.field_label(left_out.first_column));
  }

  // Whether the missing inputs of the line read last can be filled in:
  // another import's numeric column has a value for them unless that import
  // is of a version before missing values (the training rows give one for
  // this import's). Else the fault is said.
  bool can_fill(const std::string& file, std::size_t line) {
    if (!request_.scale_from) return true;
    bool fillable = true;
    for (std::size_t k = 0; k < plan_.inputs; ++k) {
      const std::size_t c = plan_.values[k];
      const ColumnPlan::Column& column = plan_.columns[c];
      if (column.text || column.has_fill() || !plan_.missing.is_missing(fields_[c])) continue;
      // The key names the file and the column but not the line, so the same fault in a column has
      // one key however many lines show it. The loop goes on after a fault, so each unfillable
      // column of the line is reported.
      findings_.repeated_error(file + ":" + std::to_string(c) + ":missing", file, line,
                               plan_.field_label(c) + " is missing, and " + *request_.scale_from +
                                   " gives no value for it (it is of an earlier qvdata, whose imports had no "
                                   "missing values): import its table again");
      fillable = false;
    }
    return fillable;
  }

  // Whether field `c` is a number the programs read into a single; else the
  // fault is said.
  bool is_number(const std::string& file, std::size_t line, std::size_t c) {
    const std::string& field = fields_[c];
    const FieldFault fault = number_fault(field, decimal_mark_);
    if (fault == FieldFault::no_number) {
      std::string why = field.empty() ? plan_.field_label(c) + " is empty: every input and target needs a number"
                                      : plan_.field_label(c) + " " + echoed(field) + " is no number";
      // At most one hint is added. A comma in the field points to the decimal comma first;
      // otherwise, in a plan with classes, a text column may have been taken for an input. `c`
      // counts from 0 and the option from 1, so index 2 is suggested as --ignore 3.
      if (!request_.decimal_comma && field.find(',') != std::string::npos)
        why += " (for a decimal comma, give --decimal-comma)";
      else if (plan_.classes() && !field.empty())
        why += ": every column but the class is an input; --ignore " + std::to_string(c + 1) + " leaves it out";
      findings_.repeated_error(file + ":" + std::to_string(c) + ":number", file, line, why);
      return false;
    }
    // Such a field is a well-formed number, but too large for a float, so it gets a key and a
    // message of its own.
    if (fault == FieldFault::beyond_single) {
      findings_.repeated_error(
          file + ":" + std::to_string(c) + ":single", file, line,
          plan_.field_label(c) + " " + echoed(field) +
              " does not fit a single-precision number (at most about 3.4E38): the programs would stop with " +
              toolkit::quoted_words(record_io::ErrorNumber::input_conversion_error));
      return false;
    }
    return true;
  }

  const ImportRequest& request_;
  const ColumnPlan& plan_;
  toolkit::Findings& findings_;
  const char decimal_mark_;
  // The fields of the line split last. is_number and can_fill read them here instead of being
  // handed them, so both must be called before the next line is split.
  std::vector<std::string> fields_;
};

}  // namespace

TableRows load_rows(const ImportRequest& request, const ColumnPlan& plan, const Table& table,
                    toolkit::Findings& findings) {
  return RowLoader(request, plan, findings).load(table, request.csv_file, plan.first_data_line);
}

// Decides first whether the test table has a header, then checks the header's names, then loads
// with the main table's plan, so both tables are read by the same columns and missing-value rules.
TableRows load_test_rows(const ImportRequest& request, const toolkit::ImportRecord* other, const ColumnPlan& plan,
                         const Table& table, toolkit::Findings& findings) {
  const std::string& file = *request.test_file;
  // Returns early because the first line is read next, and an empty table has none.
  if (table.lines.empty()) return {file, &table, {}, {}, {}};
  const std::vector<std::string> first = table.fields(0);
  const bool header = first_line_is_header(first, request.header,
                                           survey_columns(table, 1, request.decimal_comma ? ',' : '.', plan.missing),
                                           plan.missing, text_columns(request, other));
  const std::optional<std::vector<std::string>>& names = plan.header_names;
  // Names are compared only where both tables have a header; otherwise columns correspond by
  // position alone. Only the shared positions are compared: x, y against x, y, z passes here, and
  // the field count check in load then reports the data lines.
  if (header && names && first != *names) {
    for (std::size_t i = 0; i < std::min(first.size(), names->size()); ++i)
      if (first[i] != (*names)[i]) {
        // The first differing name ends the load without rows, since values under other names
        // would be taken for the wrong columns.
        findings.error(file, table.lines.front().number,
                       "column " + std::to_string(i + 1) + " is named " + echoed(first[i]) + ", but " +
                           request.csv_file + " has " + echoed((*names)[i]) + " there");
        return {file, &table, {}, {}, {}};
      }
  }
  return RowLoader(request, plan, findings).load(table, file, header ? 1 : 0);
}

// `r` counts kept rows, not table lines: with rows.lines {1, 3}, row 1 is the table's line at
// index 3. line_ is a view, so the table's text must stay in place until the next read.
void RowValues::read(const TableRows& rows, std::size_t r) {
  const Table& table = *rows.table;
  line_ = table.text(table.lines[rows.lines[r]]);
  separator_ = table.separator;
}

bool RowValues::present(std::size_t k, std::string_view field) const {
  return !plan_.columns[plan_.values[k]].text && !plan_.missing.is_missing(field);
}

// NaN stands for a missing value and for a text column alike; a caller that must tell them apart
// has to look at the plan.
double RowValues::value(std::size_t k, std::string_view field) const {
  return present(k, field) ? number_value(text(field)) : std::numeric_limits<double>::quiet_NaN();
}

// The result is dereferenced unchecked, so the field must be a number written with this decimal
// mark; value makes sure by asking present first.
std::string RowValues::text(std::string_view field) const { return *plain_number(field, decimal_mark_); }

}  // namespace data
