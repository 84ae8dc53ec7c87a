/*
 * Turns fields into the lines of the predictions' table and finds columns that share a name;
 * prediction_line passes each field through csv_field or toolkit's tsv_field, and CSV lines use
 * commas whatever separator the new rows had.
 */
#include "data/predictions_table.h"

#include "toolkit/shown_text.h"
#include "toolkit/tsv_text.h"

namespace data {
namespace {

bool needs_quotes(const std::string& field) {
  if (field.find_first_of(",\"\r\n") != std::string::npos) return true;
  return !field.empty() &&
         (field.front() == ' ' || field.front() == '\t' || field.back() == ' ' || field.back() == '\t');
}

std::string csv_field(const std::string& field) {
  if (!needs_quotes(field)) return field;
  std::string quoted = "\"";
  // Doubling keeps a quote inside the field from ending it: a"b becomes "a""b".
  for (char c : field) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::optional<std::string> name_clash(const std::vector<PredictionColumn>& columns) {
  // Names are compared exactly, so class and Class do not clash.
  for (std::size_t i = 0; i < columns.size(); ++i)
    for (std::size_t j = i + 1; j < columns.size(); ++j)
      if (columns[i].name == columns[j].name)
        return "the predictions would have two columns named " + toolkit::echoed(columns[i].name) + ": " +
               columns[i].what + " and " + columns[j].what;
  return std::nullopt;
}

std::string prediction_line(const std::vector<std::string>& fields, PredictionFormat format) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // The separator goes before every field but the first, so none trails.
    if (i > 0) line += format == PredictionFormat::csv ? ',' : '\t';
    line += format == PredictionFormat::csv ? csv_field(fields[i]) : toolkit::tsv_field(fields[i]);
  }
  return line + '\n';
}

}  // namespace data
