#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/line_reader.h"

namespace check {

// A file's lines as its writer sees them, for explaining what a read did:
// the records (up to each LF, without a CR before it) and the bytes after
// the last LF, which no read ever delivers. Only the first lines are kept;
// the rest are counted.
struct RawFile {
  std::vector<std::string> lines;  // the first ones
  std::size_t line_count = 0;
  std::size_t non_blank_lines = 0;
  std::string unterminated;  // a last line without a line end, or empty
  // Where the reading stopped short: at a line longer than a check reads,
  // or after all that a check reads of a device.
  toolkit::Beyond beyond = toolkit::Beyond::nothing;

  // Line n, counting from 1; empty past the lines kept.
  std::string_view line(std::size_t n) const;
};

// Reads the whole file, without changing or locking it, and keeps its first
// `kept` lines: whole, up to toolkit::longest_line_checked of them together, and the
// rest of them cut short.
RawFile read_raw_file(const std::string& path, std::size_t kept = 32);

// The line number of a last line without a line end, 0 when there is none.
std::size_t unterminated_line(const RawFile& file);

}  // namespace check
