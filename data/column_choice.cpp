/*
 * Reads a column given as text, and tells from a table's first line whether it is a header or a
 * line of counts and class names. whole_number decides which texts count as a column number or a
 * count, and nothing is kept between calls. Input that does not fit comes back as an empty
 * optional or an error text.
 */
#include "data/column_choice.h"

#include <algorithm>
#include <charconv>

#include "data/number_field.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

std::optional<std::size_t> whole_number(const std::string& text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses "12a", and a value too large for size_t is refused as well;
  // choose_column then treats such text as a name.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool first_line_is_header(const std::vector<std::string>& fields, std::optional<bool> given,
                          const std::set<std::size_t>& text_columns) {
  if (given) return *given;
  bool header = false;
  bool any_looked_at = false;
  for (std::size_t f = 0; f < fields.size(); ++f) {
    if (text_columns.contains(f)) continue;
    any_looked_at = true;
    header = header || !number_with_any_mark(fields[f]);
  }
  // When every field lies in a text column, none was looked at, and all fields are tested instead.
  if (any_looked_at) return header;
  return std::any_of(fields.begin(), fields.end(), [](const std::string& f) { return !number_with_any_mark(f); });
}

std::optional<std::size_t> column_by_number(const std::string& given) {
  std::optional<std::size_t> number = whole_number(given);
  if (!number || *number == 0) return std::nullopt;
  return *number - 1;
}

ChosenColumn choose_column(const std::string& given, const std::vector<std::string>* header, std::size_t columns) {
  // A number goes before a name: with 5 columns, "3" gives index 2 even if a header field reads
  // "3", while "0" and "6" are errors.
  if (std::optional<std::size_t> number = whole_number(given)) {
    if (*number >= 1 && *number <= columns) return {*number - 1, {}};
    return {std::nullopt, "there is no column " + given + ": the table has " + std::to_string(columns) + " columns"};
  }
  if (header == nullptr)
    return {std::nullopt, "there is no column named " + toolkit::echoed(given) +
                              ": the table has no header line; give the column's "
                              "number"};
  std::optional<std::size_t> found;
  // The loop goes on after a match, since a second equal name makes the choice ambiguous.
  for (std::size_t i = 0; i < header->size(); ++i) {
    if ((*header)[i] != given) continue;
    if (found) return {std::nullopt, "two columns are named " + toolkit::echoed(given) + ": give the column's number"};
    found = i;
  }
  if (!found) return {std::nullopt, "no column of the header line is named " + toolkit::echoed(given)};
  return {found, {}};
}

std::optional<std::vector<std::string>> counts_and_class_names(const std::vector<std::string>& first_line,
                                                               std::size_t data_lines, std::size_t data_fields) {
  if (first_line.size() < 3) return std::nullopt;
  std::optional<std::size_t> rows = whole_number(first_line[0]);
  std::optional<std::size_t> inputs = whole_number(first_line[1]);
  // The class column adds one: counts of 100 and 4 fit 100 data lines of 5 fields.
  if (!rows || !inputs || *rows != data_lines || *inputs + 1 != data_fields) return std::nullopt;
  std::vector<std::string> names(first_line.begin() + 2, first_line.end());
  if (std::any_of(names.begin(), names.end(), [](const std::string& n) { return n.empty(); })) return std::nullopt;
  return names;
}

}  // namespace data
