/*
 * Assembles one output record at a time in a reused buffer: fields are appended, the ended text is
 * viewed, then clearing rewinds both positions but keeps the storage.
 */
#include "record_io/detail/output_record.h"

#include <algorithm>

namespace record_io::detail {

namespace {
constexpr std::string_view record_end = "\r\n";
}

char* OutputRecord::field(std::size_t width) {
  std::size_t end = column_ + width;
  // With 100 bytes, a field ending at 99 needs 101 and gets 200. Growth may move the buffer,
  // invalidating pointers and views returned earlier.
  if (buffer_.size() < end + record_end.size()) buffer_.resize(std::max(end + record_end.size(), 2 * buffer_.size()));
  // The buffer holds the columns of earlier records: the field, and the
  // columns a skip passed over, start blank.
  std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(high_water_),
            buffer_.begin() + static_cast<std::ptrdiff_t>(end), ' ');
  char* start = buffer_.data() + column_;
  column_ = end;
  high_water_ = end;
  return start;
}

void OutputRecord::put(std::string_view text) { std::copy(text.begin(), text.end(), field(text.size())); }

std::string_view OutputRecord::ended() {
  if (buffer_.size() < high_water_ + record_end.size()) buffer_.resize(high_water_ + record_end.size());
  // The high-water mark stays put, so a later field overwrites these two characters.
  record_end.copy(buffer_.data() + high_water_, record_end.size());
  return {buffer_.data(), high_water_ + record_end.size()};
}

void OutputRecord::clear() {
  column_ = 0;
  high_water_ = 0;
}

}  // namespace record_io::detail
