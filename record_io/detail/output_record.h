#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace record_io::detail {

// A record being built: a buffer of columns that starts blank, the current
// column and the high-water column. Only columns up to the high-water column
// are written, so a record never ends in blanks that a skip alone produced.
// Columns count from 0 here.
class OutputRecord {
 public:
  // Room for `width` columns at the current column, blank; the current and
  // the high-water column move past them.
  char* field(std::size_t width);
  void put(std::string_view text);
  // Moves the current column right without writing.
  void skip(std::size_t columns) { column_ += columns; }
  std::size_t column() const { return column_; }
  // Columns 1 to the high-water column.
  std::string_view columns() const { return {buffer_.data(), high_water_}; }
  void clear();

 private:
  std::string buffer_;
  std::size_t column_ = 0;
  std::size_t high_water_ = 0;
};

}  // namespace record_io::detail
