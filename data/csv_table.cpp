#include "data/csv_table.h"

#include "toolkit/file_bytes.h"

namespace data {
namespace {

std::string_view without_blanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Calls `take` with each line's number and text, without its line end.
template <class Take>
void for_each_line(const std::string& bytes, Take take) {
  std::size_t start = 0;
  for (std::size_t number = 1; start < bytes.size(); ++number) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    take(number, line);
    start = end + 1;
  }
}

}  // namespace

std::vector<std::string> split_fields(std::string_view line, char separator) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  for (;;) {
    std::string field;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i < line.size() && line[i] == '"') {
      // A quoted field runs to its closing quote; what follows it up to the
      // separator is kept too, as a spreadsheet would show it.
      for (++i; i < line.size(); ++i) {
        if (line[i] != '"') {
          field += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          ++i;
          break;
        }
      }
      std::size_t end = line.find(separator, i);
      field += without_blanks(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end;
    } else {
      std::size_t end = line.find(separator, i);
      field = without_blanks(line.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i == std::string_view::npos || i >= line.size()) return fields;
    ++i;
  }
}

std::optional<Table> read_table(const std::string& path, char separator, bool decimal_comma) {
  std::optional<std::string> bytes = toolkit::file_bytes(path);
  if (!bytes) return std::nullopt;
  // Spreadsheets may begin the file with a byte order mark.
  if (bytes->starts_with("\xEF\xBB\xBF")) bytes->erase(0, 3);
  Table table;
  table.separator = separator != 0 ? separator : decimal_comma ? ';' : ',';
  bool decided = separator != 0 || decimal_comma;
  for_each_line(*bytes, [&](std::size_t number, std::string_view line) {
    if (without_blanks(line).empty()) return;
    if (!decided && line.find(';') != std::string_view::npos) table.separator = ';';
    decided = true;
    table.lines.push_back({number, split_fields(line, table.separator)});
  });
  return table;
}

}  // namespace data
