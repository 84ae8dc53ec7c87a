#include "record_io/detail/output_record.h"

#include <algorithm>

namespace record_io::detail {

char* OutputRecord::field(std::size_t width) {
  std::size_t end = column_ + width;
  if (buffer_.size() < end) buffer_.resize(std::max(end, 2 * buffer_.size()), ' ');
  // A field written over columns left blank by a skip starts blank again.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(high_water_ < column_ ? high_water_ : column_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  char* start = buffer_.data() + column_;
  column_ = end;
  high_water_ = std::max(high_water_, end);
  return start;
}

void OutputRecord::put(std::string_view text) { std::copy(text.begin(), text.end(), field(text.size())); }

void OutputRecord::clear() {
  column_ = 0;
  high_water_ = 0;
}

}  // namespace record_io::detail
