#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "data/csv_table.h"
#include "toolkit/import_record.h"

namespace data {

// What the lines of a table hold in one column: numbers, and present
// values that are no number (words), and where the first of those is. A
// wide table has one for each of its columns, so it holds counts alone.
struct ColumnSurvey {
  std::size_t numbers = 0;
  std::size_t words = 0;
  std::size_t other_mark_numbers = 0;  // of the words: numbers with the other decimal mark
  std::size_t first_word_at = 0;       // the index of its line in the table's lines

  // Whether the lines hold numbers in the column, and nothing else but
  // missing values.
  bool numeric() const { return numbers > 0 && words == 0; }
};

// Each column of the lines from `from` on (the fields a line has, whatever
// its count).
std::vector<ColumnSurvey> survey_columns(const Table& table, std::size_t from, char decimal_mark,
                                         const toolkit::MissingValues& missing);

// The first word of each column `asked` (indices into a survey of the
// table), as the table holds it; each line that holds one is split once.
std::vector<std::string> first_words(const Table& table, const std::vector<ColumnSurvey>& survey,
                                     const std::vector<std::size_t>& asked);

// Whether a table's first line is a header: as the user says; else when
// one of its fields, in a column whose other lines hold numbers, is not a
// number (a quoted number is one) nor a missing value. A table without
// such a column (one of a single line, say) has a header when any field of
// its first line is not a number, leaving out the columns known to hold
// text (by index from 0).
bool first_line_is_header(const std::vector<std::string>& first, std::optional<bool> given,
                          const std::vector<ColumnSurvey>& rest, const toolkit::MissingValues& missing,
                          const std::set<std::size_t>& text_columns);

}  // namespace data
