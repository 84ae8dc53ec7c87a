#include "data/csv_table.h"

#include "toolkit/file_bytes.h"

namespace data {
namespace {

std::string_view without_blanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Calls `take` with each line's number, offset and text, without its line end.
template <class Take>
void for_each_line(const std::string& bytes, Take take) {
  std::size_t start = 0;
  for (std::size_t number = 1; start < bytes.size(); ++number) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string_view line(bytes.data() + start, end - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    take(number, start, line);
    start = end + 1;
  }
}

}  // namespace

void split_fields(std::string_view line, char separator, std::vector<std::string>& fields) {
  std::size_t count = 0;
  auto next_field = [&]() -> std::string& {
    if (count == fields.size()) fields.emplace_back();
    std::string& field = fields[count++];
    field.clear();
    return field;
  };
  std::size_t i = 0;
  for (;;) {
    std::string& field = next_field();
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
    if (i == std::string_view::npos || i >= line.size()) break;
    ++i;
  }
  fields.resize(count);
}

std::vector<std::string> Table::fields(std::size_t i) const {
  std::vector<std::string> fields;
  split_fields(text(lines[i]), separator, fields);
  return fields;
}

std::optional<Table> read_table(const std::string& path, char separator, bool decimal_comma) {
  std::optional<std::string> bytes = toolkit::file_bytes(path);
  if (!bytes) return std::nullopt;
  Table table;
  table.bytes = std::move(*bytes);
  // Spreadsheets may begin the file with a byte order mark.
  if (table.bytes.starts_with("\xEF\xBB\xBF")) table.bytes.erase(0, 3);
  table.separator = separator != 0 ? separator : decimal_comma ? ';' : ',';
  bool decided = separator != 0 || decimal_comma;
  for_each_line(table.bytes, [&](std::size_t number, std::size_t offset, std::string_view line) {
    if (without_blanks(line).empty()) return;
    if (!decided && line.find(';') != std::string_view::npos) table.separator = ';';
    decided = true;
    table.lines.push_back({number, offset, line.size()});
  });
  return table;
}

}  // namespace data
