/*
 * Cuts a file into lines through one buffer: next() searches it for a line end and has fill() add
 * a chunk when there is none. When a line that ends the file, a bound or the last byte stops it,
 * next() closes the descriptor, and later calls return nothing at once.
 */
#include "toolkit/line_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "record_io/input_text.h"

namespace toolkit {
namespace {

constexpr std::size_t read_chunk = std::size_t{1} << 20;

}  // namespace

LineReader::LineReader(const std::string& path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat info {};
  // Where fstat fails, regular_ stays false and the bound for devices applies.
  if (descriptor_ >= 0 && ::fstat(descriptor_, &info) == 0) regular_ = S_ISREG(info.st_mode);
}

LineReader::~LineReader() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::optional<std::string_view> LineReader::next() {
  if (descriptor_ < 0) return std::nullopt;
  for (;;) {
    std::size_t end = buffer_.find(record_io::record_end, begin_ + scanned_);
    if (end != std::string::npos) {
      std::string_view line = record_io::without_carriage_return({buffer_.data() + begin_, end - begin_});
      begin_ = end + 1;
      scanned_ = 0;
      if (record_io::ends_the_file(line)) break;
      return line;
    }
    // The next search starts after these bytes, so a long line is not searched again from its
    // start with each chunk.
    scanned_ = buffer_.size() - begin_;
    if (scanned_ > longest_line_checked) {
      beyond_ = Beyond::long_line;
      break;
    }
    if (at_end_) {
      unterminated_ = buffer_.substr(begin_);
      break;
    }
    if (!fill()) break;
  }
  ::close(descriptor_);
  descriptor_ = -1;
  buffer_ = std::string();
  return std::nullopt;
}

// More bytes after what the buffer holds; false where a device has given
// more than a check reads.
bool LineReader::fill() {
  // This ends the life of the view next() gave last. scanned_ counts from begin_ and stays right.
  buffer_.erase(0, begin_);
  begin_ = 0;
  const std::size_t held = buffer_.size();
  buffer_.resize(held + read_chunk);
  ssize_t got;
  do {
    got = ::read(descriptor_, buffer_.data() + held, read_chunk);
  } while (got < 0 && errno == EINTR);
  // A failing read ends the lines here; the programs' own reads report it.
  if (got <= 0) {
    at_end_ = true;
    got = 0;
  }
  buffer_.resize(held + static_cast<std::size_t>(got));
  bytes_read_ += static_cast<std::size_t>(got);
  if (!regular_ && bytes_read_ > most_bytes_from_a_device) {
    beyond_ = Beyond::endless_device;
    return false;
  }
  return true;
}

}  // namespace toolkit
