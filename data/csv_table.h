#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace data {

// One line of a table that is not blank: its line number and where its
// text lies in the table's bytes, without its line end.
struct TableLine {
  std::size_t number = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// A CSV file as read: its bytes, the lines that hold anything, and the
// separator of their fields. The fields are split when they are read, so a
// table takes little more memory than its file.
struct Table {
  char separator = ',';
  std::string bytes;
  std::vector<TableLine> lines;

  std::string_view text(const TableLine& line) const { return std::string_view(bytes).substr(line.offset, line.size); }
  // The fields of line `i`, without the blanks around them and the double
  // quotes a spreadsheet puts around a field.
  std::vector<std::string> fields(std::size_t i) const;
};

// Reads a table. A separator of 0 lets the first line decide: ';' when it
// holds one or numbers have a decimal comma, else ','. Nothing when the file
// cannot be read (errno tells why).
std::optional<Table> read_table(const std::string& path, char separator, bool decimal_comma);

// Reads the fields of one line in turn, without the blanks around them and
// the double quotes a spreadsheet puts around a field. A field in double
// quotes may hold the separator; a doubled quote inside it stands for one.
// A line holds at least one field, empty where the line is.
class FieldReader {
 public:
  FieldReader(std::string_view line, char separator) : line_(line), separator_(separator) {}

  // The next field, which stays valid until the next call; false after the
  // last.
  bool next(std::string_view& field);

 private:
  std::string_view line_;
  char separator_;
  std::size_t at_ = 0;  // where the next field starts
  bool ended_ = false;
  std::string unquoted_;  // a quoted field without its quotes
};

// The fields of one line into `fields`, whose strings are reused.
void split_fields(std::string_view line, char separator, std::vector<std::string>& fields);

}  // namespace data
