#include "data/csv_table.h"

#include <algorithm>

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

bool FieldReader::next(std::string_view& field) {
  if (ended_) return false;
  std::size_t i = at_;
  while (i < line_.size() && (line_[i] == ' ' || line_[i] == '\t')) ++i;
  std::size_t end = 0;
  if (i < line_.size() && line_[i] == '"') {
    // A quoted field runs to its closing quote; what follows it up to the
    // separator is kept too, as a spreadsheet would show it.
    unquoted_.clear();
    for (++i; i < line_.size(); ++i) {
      if (line_[i] != '"') {
        unquoted_ += line_[i];
      } else if (i + 1 < line_.size() && line_[i + 1] == '"') {
        unquoted_ += '"';
        ++i;
      } else {
        ++i;
        break;
      }
    }
    end = line_.find(separator_, i);
    unquoted_ += without_blanks(line_.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
    field = unquoted_;
  } else {
    end = line_.find(separator_, i);
    field = without_blanks(line_.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
  }
  if (end == std::string_view::npos || end >= line_.size())
    ended_ = true;
  else
    at_ = end + 1;
  return true;
}

void split_fields(std::string_view line, char separator, std::vector<std::string>& fields) {
  // At most one field more than the line has separators: room for them at
  // once, not in doublings that a line of many fields would leave half
  // unused.
  const auto most = static_cast<std::size_t>(std::count(line.begin(), line.end(), separator)) + 1;
  if (fields.capacity() < most) fields.reserve(most);
  FieldReader reader(line, separator);
  std::size_t count = 0;
  for (std::string_view field; reader.next(field); ++count) {
    if (count == fields.size())
      fields.emplace_back(field);
    else
      fields[count] = field;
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
