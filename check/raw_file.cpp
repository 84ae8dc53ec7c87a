/*
 * Scans a file once, line by line, counting every line delivered but keeping only the first ones
 * within a shared byte budget.
 */
#include "check/raw_file.h"

#include "toolkit/text_scan.h"

namespace check {

using toolkit::blank_line;
using toolkit::LineReader;
using toolkit::longest_line_checked;
namespace {

// Of a line kept beyond the whole ones: more than any explanation looks at.
constexpr std::size_t cut_line = 4096;

}  // namespace

std::string_view RawFile::line(std::size_t n) const {
  return n >= 1 && n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view();
}

RawFile read_raw_file(const std::string& path, std::size_t kept) {
  RawFile file;
  LineReader reader(path);
  std::size_t kept_bytes = 0;
  while (std::optional<std::string_view> line = reader.next()) {
    ++file.line_count;
    if (!blank_line(*line)) ++file.non_blank_lines;
    if (file.lines.size() >= kept) continue;
    // A line that would take the kept total over the budget is cut to cut_line bytes; a shorter
    // line after it can still be kept whole.
    std::string_view keep = kept_bytes + line->size() <= longest_line_checked ? *line : line->substr(0, cut_line);
    kept_bytes += keep.size();
    file.lines.emplace_back(keep);
  }
  file.unterminated = std::string(reader.unterminated());
  file.beyond = reader.beyond();
  return file;
}

std::size_t unterminated_line(const RawFile& file) {
  if (file.unterminated.find_first_not_of(" \t\r") == std::string::npos) return 0;
  return file.line_count + 1;
}

}  // namespace check
