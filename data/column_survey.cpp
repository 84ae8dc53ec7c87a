/*
 * Counts the numbers and words of each column in one pass over the lines, keeping no field.
 * first_words goes back for the words themselves by the line index the survey noted, and the
 * header test weighs the first line against the counts of the others.
 */
#include "data/column_survey.h"

#include <algorithm>

#include "data/column_choice.h"
#include "data/number_field.h"

namespace data {

std::vector<ColumnSurvey> survey_columns(const Table& table, std::size_t from, char decimal_mark,
                                         const toolkit::MissingValues& missing) {
  std::vector<ColumnSurvey> survey;
  std::vector<std::string> fields;
  for (std::size_t n = from; n < table.lines.size(); ++n) {
    split_fields(table.text(table.lines[n]), table.separator, fields);
    // Lines may differ in length: the survey grows to the widest, and a short line adds nothing to
    // the columns it lacks.
    if (survey.size() < fields.size()) survey.resize(fields.size());
    for (std::size_t c = 0; c < fields.size(); ++c) {
      if (missing.is_missing(fields[c])) continue;
      ColumnSurvey& column = survey[c];
      if (plain_number(fields[c], decimal_mark)) {
        ++column.numbers;
        continue;
      }
      // Such a value is counted as a word too, so other_mark_numbers never exceeds words.
      if (number_with_any_mark(fields[c])) ++column.other_mark_numbers;
      if (column.words++ == 0) column.first_word_at = n;
    }
  }
  return survey;
}

std::vector<std::string> first_words(const Table& table, const std::vector<ColumnSurvey>& survey,
                                     const std::vector<std::size_t>& asked) {
  std::vector<std::size_t> by_line(asked.size());
  for (std::size_t i = 0; i < asked.size(); ++i) by_line[i] = i;
  std::stable_sort(by_line.begin(), by_line.end(), [&](std::size_t a, std::size_t b) {
    return survey[asked[a]].first_word_at < survey[asked[b]].first_word_at;
  });
  std::vector<std::string> words(asked.size());
  std::vector<std::string> fields;
  for (std::size_t k = 0; k < by_line.size(); ++k) {
    const std::size_t at = survey[asked[by_line[k]]].first_word_at;
    if (k == 0 || at != survey[asked[by_line[k - 1]]].first_word_at)
      split_fields(table.text(table.lines[at]), table.separator, fields);
    words[by_line[k]] = fields[asked[by_line[k]]];
  }
  return words;
}

bool first_line_is_header(const std::vector<std::string>& first, std::optional<bool> given,
                          const std::vector<ColumnSurvey>& rest, const toolkit::MissingValues& missing,
                          const std::set<std::size_t>& text_columns) {
  if (given) return *given;
  bool any_numeric = false;
  for (std::size_t c = 0; c < first.size() && c < rest.size(); ++c) {
    if (!rest[c].numeric()) continue;
    any_numeric = true;
    if (!number_with_any_mark(first[c]) && !missing.is_missing(first[c])) return true;
  }
  // Numeric columns settle it: a word above a text column does not make a header when they hold
  // numbers or missing values here.
  if (any_numeric) return false;
  return data::first_line_is_header(first, std::nullopt, text_columns);
}

}  // namespace data
