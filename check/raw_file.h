#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qvcheck {

// A file's lines as its writer sees them, for explaining what a read did:
// the records (up to each LF, without a CR before it) and the bytes after
// the last LF, which no read ever delivers.
struct RawFile {
  bool readable = false;
  std::vector<std::string> lines;
  std::string unterminated;  // a last line without a line end, or empty

  // Line n, counting from 1; empty past the end.
  std::string_view line(std::size_t n) const;
};

// Reads the file without changing or locking it.
RawFile read_raw_file(const std::string& path);

// The line number of a last line without a line end, 0 when there is none.
std::size_t unterminated_line(const RawFile& file);

}  // namespace qvcheck
