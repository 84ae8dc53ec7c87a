#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// One line of a table that is not blank: its line number and its fields,
// without the blanks around them and the double quotes a spreadsheet puts
// around a field.
struct TableLine {
  std::size_t number = 0;
  std::vector<std::string> fields;
};

// The lines of a CSV file that hold anything, and the separator of their
// fields.
struct Table {
  char separator = ',';
  std::vector<TableLine> lines;
};

// Reads a table. A separator of 0 lets the first line decide: ';' when it
// holds one or numbers have a decimal comma, else ','. Nothing when the file
// cannot be read (errno tells why).
std::optional<Table> read_table(const std::string& path, char separator, bool decimal_comma);

// The fields of one line. A field in double quotes may hold the separator;
// a doubled quote inside it stands for one.
std::vector<std::string> split_fields(std::string_view line, char separator);

}  // namespace data
