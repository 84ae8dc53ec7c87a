#include "data/table_rows.h"

#include <unordered_map>

#include "data/column_choice.h"
#include "data/number_field.h"
#include "data/value_preparation.h"
#include "toolkit/error_words.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::echoed;

class RowLoader {
 public:
  RowLoader(const ImportRequest& request, const ColumnPlan& plan, toolkit::Findings& findings)
      : request_(request), plan_(plan), findings_(findings), decimal_mark_(request.decimal_comma ? ',' : '.') {}

  TableRows load(const Table& table, const std::string& file, std::size_t first) {
    TableRows rows{file, &table, {}, {}, {}};
    std::unordered_map<std::string, std::size_t> label_index;
    const bool labelled = plan_.class_column && plan_.truth;
    for (std::size_t n = first; n < table.lines.size(); ++n) {
      const TableLine& line = table.lines[n];
      split_fields(table.text(line), table.separator, fields_);
      if (fields_.size() != plan_.columns.size()) {
        field_count_error(request_, plan_, table.separator, file, line.number, fields_.size(), findings_);
        continue;
      }
      bool whole = true;
      for (std::size_t c : plan_.values) whole = is_number(file, line.number, c) && whole;
      if (labelled && fields_[*plan_.class_column].empty()) {
        findings_.repeated_error(file + ":class", file, line.number,
                                 plan_.field_label(*plan_.class_column) + ", the class, is empty");
        whole = false;
      }
      if (!whole) continue;
      rows.lines.push_back(n);
      if (labelled) {
        std::string& label = fields_[*plan_.class_column];
        auto [at, added] = label_index.try_emplace(label, rows.label_texts.size());
        if (added) rows.label_texts.push_back(label);
        rows.labels.push_back(at->second);
      }
    }
    return rows;
  }

 private:
  // Whether field `c` is a number the programs read into a single; else the
  // fault is said.
  bool is_number(const std::string& file, std::size_t line, std::size_t c) {
    const std::string& field = fields_[c];
    const FieldFault fault = number_fault(field, decimal_mark_);
    if (fault == FieldFault::no_number) {
      std::string why = field.empty() ? plan_.field_label(c) + " is empty: every input and target needs a number"
                                      : plan_.field_label(c) + " " + echoed(field) + " is no number";
      if (!request_.decimal_comma && field.find(',') != std::string::npos)
        why += " (for a decimal comma, give --decimal-comma)";
      else if (plan_.classes() && !field.empty())
        why += ": every column but the class is an input; --ignore " + std::to_string(c + 1) + " leaves it out";
      findings_.repeated_error(file + ":" + std::to_string(c) + ":number", file, line, why);
      return false;
    }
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
  std::vector<std::string> fields_;
};

}  // namespace

TableRows load_rows(const ImportRequest& request, const ColumnPlan& plan, const Table& table,
                    toolkit::Findings& findings) {
  return RowLoader(request, plan, findings).load(table, request.csv_file, plan.first_data_line);
}

TableRows load_test_rows(const ImportRequest& request, const toolkit::ImportRecord* other, const ColumnPlan& plan,
                         const Table& table, toolkit::Findings& findings) {
  const std::string& file = *request.test_file;
  if (table.lines.empty()) return {file, &table, {}, {}, {}};
  const std::vector<std::string> first = table.fields(0);
  const bool header = first_line_is_header(first, request.header, text_columns(request, other));
  const std::optional<std::vector<std::string>>& names = plan.header_names;
  if (header && names && first != *names) {
    for (std::size_t i = 0; i < std::min(first.size(), names->size()); ++i)
      if (first[i] != (*names)[i]) {
        findings.error(file, table.lines.front().number,
                       "column " + std::to_string(i + 1) + " is named " + echoed(first[i]) + ", but " +
                           request.csv_file + " has " + echoed((*names)[i]) + " there");
        return {file, &table, {}, {}, {}};
      }
  }
  return RowLoader(request, plan, findings).load(table, file, header ? 1 : 0);
}

void RowValues::read(const TableRows& rows, std::size_t r) {
  const Table& table = *rows.table;
  split_fields(table.text(table.lines[rows.lines[r]]), table.separator, fields_);
  values_.resize(plan_.values.size());
  for (std::size_t k = 0; k < plan_.values.size(); ++k) values_[k] = number_value(text(k));
}

std::string RowValues::text(std::size_t k) const { return *plain_number(fields_[plan_.values[k]], decimal_mark_); }

}  // namespace data
