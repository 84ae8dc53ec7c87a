#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace toolkit {

// A check holds one line of a file at a time, so a file of any length is
// checked in bounded memory; these bound what it holds and reads.
// A longer line is no line of values that a person or a program wrote...
inline constexpr std::size_t longest_line_checked = std::size_t{64} << 20;
// ... and a device that gives more than this may never end (/dev/zero,
// /dev/urandom). A regular file is read to its end, whatever its size.
inline constexpr std::size_t most_bytes_from_a_device = std::size_t{1} << 30;

// Why a file was not read to its end.
enum class Beyond { nothing, long_line, endless_device };

// The lines of a file as the programs' reads delimit them, one at a time:
// a line ends at LF (a CR before it is dropped), a line of Ctrl-Z alone ends
// the file, and the bytes after the last LF form no line. The file is only
// read: never created, changed or locked.
class LineReader {
 public:
  explicit LineReader(const std::string& path);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line, valid until the next call; nothing at the end of the
  // file, or where the reading stopped at a bound.
  std::optional<std::string_view> next();

  // After the end: the bytes after the last line end (the first
  // longest_line_checked of them), and why the reading stopped short.
  std::string_view unterminated() const { return unterminated_; }
  Beyond beyond() const { return beyond_; }

 private:
  bool fill();

  int descriptor_ = -1;
  bool regular_ = false;
  bool at_end_ = false;
  std::string buffer_;
  std::size_t begin_ = 0;    // the next line's start in buffer_
  std::size_t scanned_ = 0;  // bytes after begin_ known to hold no LF
  std::size_t bytes_read_ = 0;
  std::string unterminated_;
  Beyond beyond_ = Beyond::nothing;
};

}  // namespace toolkit
