#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// What a tool found in a user's files, in the form compilers and editors
// use: "FILE:LINE: error: TEXT". A line of 0 stands for the whole file.
namespace toolkit {

enum class Severity { error, warning, note };

struct Finding {
  std::string file;
  std::size_t line = 0;
  Severity severity = Severity::error;
  std::string text;
};

// The line a finding is printed as, without its line end; the file shown
// visibly, and never shortened, so that an editor finds it.
std::string finding_line(const Finding& finding);

// Everything a command found, in the order found. A fault of one kind on
// many lines is said once, on its first line, and the rest are counted in a
// note, "the same on 3 more lines": right after it, or where the repeats
// are closed, after what was said meanwhile.
class Findings {
 public:
  void error(const std::string& file, std::size_t line, std::string text);
  void warning(const std::string& file, std::size_t line, std::string text);
  void note(const std::string& file, std::size_t line, std::string text);
  // An error that may come again on other lines: `kind` tells which are the
  // same (the file, the fault and the column, say).
  void repeated_error(const std::string& kind, const std::string& file, std::size_t line, std::string text);
  // The notes of the repeats so far, here; a kind seen later is new again.
  void close_repeats();

  // The findings of a severity as printed, a repeated error once.
  std::size_t said(Severity severity) const;
  // Every error found, each repeat of one too.
  std::size_t errors() const { return said(Severity::error) + repeats_; }

  // Every finding, with the notes of the repeats not closed after their first line.
  void print(std::ostream& out) const;

 private:
  struct Repeats {
    std::size_t first = 0;  // the index of its first finding
    std::size_t more = 0;
  };
  Finding repeat_note(const Repeats& repeats) const;

  std::vector<Finding> all_;
  std::map<std::string, Repeats> open_;
  std::size_t repeats_ = 0;
};

}  // namespace toolkit
