#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace record_io::detail {

// A record being built: a buffer of columns that starts blank, the current
// column and the high-water column. Only columns up to the high-water column
// are written, so a record never ends in blanks that a skip alone produced.
// Columns count from 0 here. The buffer keeps its room from record to
// record, two bytes beyond the high-water column included, so that the
// record is handed over in one piece with its CR LF.
class OutputRecord {
 public:
  // Room for `width` columns at the current column, blank; the current and
  // the high-water column move past them.
  char* field(std::size_t width);
  void put(std::string_view text);
  // Moves the current column right without writing.
  void skip(std::size_t columns) { column_ += columns; }
  std::size_t column() const { return column_; }
  // Columns 1 to the high-water column followed by CR LF: the bytes of the
  // record. They stay valid until the record changes.
  std::string_view ended();
  void clear();

 private:
  std::string buffer_;
  std::size_t column_ = 0;
  std::size_t high_water_ = 0;
};

}  // namespace record_io::detail
