#include "check/raw_file.h"

#include <fstream>
#include <iterator>

namespace qvcheck {
namespace {

constexpr std::string_view end_of_file_mark = "\x1a";  // a line of Ctrl-Z alone ends the file

}  // namespace

std::string_view RawFile::line(std::size_t n) const {
  return n >= 1 && n <= lines.size() ? std::string_view(lines[n - 1]) : std::string_view();
}

RawFile read_raw_file(const std::string& path) {
  RawFile file;
  std::ifstream in(path, std::ios::binary);
  if (!in) return file;
  file.readable = true;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) {
      file.unterminated = bytes.substr(start);
      break;
    }
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Nothing after the mark is kept, not even as an unended rest.
    if (line == end_of_file_mark) break;
    file.lines.push_back(std::move(line));
    start = end + 1;
  }
  return file;
}

std::size_t unterminated_line(const RawFile& file) {
  // A rest of blanks alone counts as none.
  if (file.unterminated.find_first_not_of(" \t\r") == std::string::npos) return 0;
  return file.lines.size() + 1;
}

}  // namespace qvcheck
