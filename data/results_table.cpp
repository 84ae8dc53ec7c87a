#include "data/results_table.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "data/file_bytes.h"
#include "data/number_field.h"

namespace qvdata {
namespace {

constexpr std::size_t heading_records = 4;
// A row is (7X,A10,10X,F6.3): the label in columns 8 to 17, the value in
// 28 to 33.
constexpr std::size_t label_column = 7;
constexpr std::size_t label_width = 10;
constexpr std::size_t value_column = 27;
constexpr std::size_t value_width = 6;

std::string_view without_blanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

}  // namespace

ReadResults read_results_table(const std::string& path) {
  std::optional<std::string> bytes = file_bytes(path);
  if (!bytes) return {std::nullopt, 0, "cannot be read: " + std::string(std::strerror(errno))};
  std::vector<ResultRow> rows;
  std::size_t start = 0;
  std::size_t line = 0;
  while (start < bytes->size()) {
    std::size_t end = bytes->find('\n', start);
    if (end == std::string::npos) return {std::nullopt, line + 1, "its last line has no line end"};
    std::string_view record(bytes->data() + start, end - start);
    start = end + 1;
    ++line;
    if (record.ends_with('\r')) record.remove_suffix(1);
    if (line == 1 && without_blanks(record).rfind("For dataset", 0) != 0)
      return {std::nullopt, 1, "it does not begin with the heading of Vosmerk's results table"};
    if (line <= heading_records) continue;
    if (record.size() != value_column + value_width)
      return {std::nullopt, line, "the line is not a row of Vosmerk's results table"};
    ResultRow row;
    row.line = line;
    row.label = std::string(without_blanks(record.substr(label_column, label_width)));
    // Vosmerk prints an output that is not a number as NaN.
    std::string value(without_blanks(record.substr(value_column, value_width)));
    if (std::optional<std::string> number = plain_number(value, '.')) row.value = number_value(*number);
    rows.push_back(std::move(row));
  }
  if (line < heading_records) return {std::nullopt, line, "the heading of Vosmerk's results table is not whole"};
  return {std::move(rows), 0, {}};
}

}  // namespace qvdata
