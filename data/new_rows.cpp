/*
 * Finds which column of a table of new rows feeds each input of an earlier import.
 * match_new_columns uses a ColumnMatch for one table: it decides whether the first line is a
 * header, matches the inputs by name or by place, and then chooses the column that identifies the
 * rows. Each step fills in columns_ and relies on what the steps before it put there, so their
 * order matters. A fault is added to the findings and leaves the caller with no result.
 */
#include "data/new_rows.h"

#include <algorithm>
#include <set>

#include "data/column_choice.h"
#include "data/column_plan.h"
#include "data/column_survey.h"
#include "toolkit/counted.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::echoed;
using toolkit::ImportRecord;
using Role = ImportRecord::Role;

// The name of the rows' identifier without --id: their numbers.
constexpr char row_numbers[] = "row";

// Whether the import's table had a header: a column with a name of its own.
bool named_columns(const ImportRecord& record) {
  // A header whose names all equal the default ones counts as none, and the inputs are then
  // matched by place.
  return std::any_of(record.columns.begin(), record.columns.end(),
                     [](const ImportRecord::Column& c) { return c.name != default_column_name(c.number); });
}

class ColumnMatch {
 public:
  ColumnMatch(const NewRowsRequest& request, const ImportRecord& record, toolkit::Findings& findings)
      : request_(request), record_(record), findings_(findings), inputs_(record.with_role(Role::input)) {}

  std::optional<NewColumns> match(const Table& table) {
    if (table.lines.empty()) {
      fail(0, "the file holds no data line, so there is no row to predict");
      return std::nullopt;
    }
    const std::vector<std::string> first = table.fields(0);
    // Set before the header is decided, because text_columns() compares this count with the
    // import's.
    columns_.fields = first.size();
    // The import's header rule, on the new table's columns.
    const bool header = first_line_is_header(
        first, request_.header, survey_columns(table, 1, request_.decimal_comma ? ',' : '.', record_.missing),
        record_.missing, text_columns());
    columns_.first_data_line = header ? 1 : 0;
    // A blank header field gets the default name for its place, so every column has a name to
    // show.
    for (std::size_t i = 0; i < first.size(); ++i)
      columns_.names.push_back(header && !first[i].empty() ? first[i] : default_column_name(i + 1));
    header_line_ = table.lines.front().number;
    // Names decide only if both tables have them; a header on one side alone leaves the match to
    // the places.
    const bool matched = header && named_columns(record_) ? match_by_name(first) : match_by_place(header);
    if (!matched || !choose_id(header ? &first : nullptr)) return std::nullopt;
    // The result is moved out of the member, so an object serves for one call of match().
    return std::move(columns_);
  }

 private:
  // The columns that may hold text, as far as their places tell: where the
  // table holds every column of the import's, the class, those left out and
  // the text inputs; where it holds the inputs alone, the text inputs; and
  // the identifier given by its number.
  std::set<std::size_t> text_columns() const {
    // Places from 0, where the import numbers its columns from 1. If the import had 5 columns with
    // the class in the fifth and no text input, a table of 5 fields gives {4} and one of 4 fields
    // gives an empty set.
    std::set<std::size_t> text;
    if (columns_.fields == record_.columns.size())
      for (const ImportRecord::Column& c : record_.columns)
        if (c.role != Role::input || c.text) text.insert(c.number - 1);
    if (columns_.fields == inputs_.size())
      for (std::size_t k = 0; k < inputs_.size(); ++k)
        if (inputs_[k]->text) text.insert(k);
    // Whether there is a header is still open here, so only an identifier given by number can be
    // placed.
    if (request_.id_column)
      if (std::optional<std::size_t> c = column_by_number(*request_.id_column)) text.insert(*c);
    return text;
  }

  bool match_by_name(const std::vector<std::string>& header) {
    bool whole = true;
    // Inputs are taken in the import's order, whatever the order here: for the inputs width and
    // height, the header "height,id,width" gives {2, 0}. Columns that match no input are passed
    // over. The loop goes on after a fault, so that each input without exactly one column is
    // reported.
    for (const ImportRecord::Column* input : inputs_) {
      const auto count = static_cast<std::size_t>(std::count(header.begin(), header.end(), input->name));
      if (count == 1) {
        columns_.inputs.push_back(
            static_cast<std::size_t>(std::find(header.begin(), header.end(), input->name) - header.begin()));
        continue;
      }
      findings_.error(
          request_.file, header_line_,
          (count == 0 ? "no column of the header line is named " : counted(count, "column") + " are named ") +
              echoed(input->name) + ", an input of the import" + (count == 0 ? "" : ": give the input one column"));
      whole = false;
    }
    return whole;
  }

  // Without a header here, the columns take the import's names.
  bool match_by_place(bool header) {
    // With every column present, an input keeps its place from the import: inputs numbered 1, 2
    // and 4 of 5 columns give {0, 1, 3}.
    if (columns_.fields == record_.columns.size()) {
      for (const ImportRecord::Column* input : inputs_) columns_.inputs.push_back(input->number - 1);
      if (!header)
        for (std::size_t i = 0; i < columns_.fields; ++i) columns_.names[i] = record_.columns[i].name;
      return true;
    }
    // With the inputs alone, they close up: the same three inputs in a table of 3 fields give {0,
    // 1, 2}.
    if (columns_.fields == inputs_.size()) {
      for (std::size_t i = 0; i < inputs_.size(); ++i) columns_.inputs.push_back(i);
      if (!header)
        for (std::size_t i = 0; i < columns_.fields; ++i) columns_.names[i] = inputs_[i]->name;
      return true;
    }
    // The fault is put on the header's line if there is one, else on the whole file.
    return fail(columns_.first_data_line == 1 ? header_line_ : 0,
                "the table has " + counted(columns_.fields, "column") + ", but the import's table has " +
                    counted(record_.columns.size(), "column") + " (or " + counted(inputs_.size(), "input") +
                    " alone, for new rows)");
  }

  // Runs after the match, because match_by_place may still replace the default names with the
  // import's, and id_name is copied from them. Without an id column `id` stays empty, which tells
  // the row numbers from a column that is itself named "row".
  bool choose_id(const std::vector<std::string>* header) {
    if (!request_.id_column) {
      columns_.id_name = row_numbers;
      return true;
    }
    ChosenColumn chosen = choose_column(*request_.id_column, header, columns_.fields);
    if (!chosen.index) return fail(0, "--id " + toolkit::name_shown(*request_.id_column) + ": " + chosen.error);
    columns_.id = chosen.index;
    columns_.id_name = columns_.names[*chosen.index];
    return true;
  }

  // Returns false so that a step can report and fail in one statement.
  bool fail(std::size_t line, std::string text) {
    findings_.error(request_.file, line, std::move(text));
    return false;
  }

  // The request, the record and the findings are borrowed and must outlive the object.
  const NewRowsRequest& request_;
  const ImportRecord& record_;
  toolkit::Findings& findings_;
  const std::vector<const ImportRecord::Column*> inputs_;
  std::size_t header_line_ = 0;
  NewColumns columns_;
};

}  // namespace

std::string NewColumns::field_label(std::size_t column) const {
  // `column` counts from 0 and must be below names.size(). A default name is left out, since it
  // would only repeat the number: index 2 gives "field 3".
  std::string label = "field " + std::to_string(column + 1);
  if (names[column] != default_column_name(column + 1)) label += " (" + toolkit::name_shown(names[column]) + ")";
  return label;
}

std::optional<NewColumns> match_new_columns(const NewRowsRequest& request, const ImportRecord& record,
                                            const Table& table, toolkit::Findings& findings) {
  return ColumnMatch(request, record, findings).match(table);
}

}  // namespace data
