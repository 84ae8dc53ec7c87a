#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "record_io/error_table.h"

namespace check {

enum class Severity { error, warning, note };

// One finding, in the form compilers and editors use:
// "FILE:LINE: error: MESSAGE". A line of 0 stands for the whole file.
struct Diagnostic {
  std::string file;
  std::size_t line = 0;
  Severity severity = Severity::error;
  std::string message;
};

// Everything a check found, in the order found.
class Diagnostics {
 public:
  void error(const std::string& file, std::size_t line, std::string message);
  void warning(const std::string& file, std::size_t line, std::string message);
  void note(const std::string& file, std::size_t line, std::string message);

  const std::vector<Diagnostic>& all() const { return all_; }
  std::size_t errors() const { return count(Severity::error); }
  std::size_t warnings() const { return count(Severity::warning); }

 private:
  std::size_t count(Severity severity) const;
  std::vector<Diagnostic> all_;
};

// The line a diagnostic is printed as, without its line end.
std::string format_diagnostic(const Diagnostic& diagnostic);

// "1 error", "2 warnings".
std::string counted(std::size_t n, const char* word);

// The words of the error that would end the run, as a message quotes them:
// "open failure", in quotation marks.
std::string quoted_words(record_io::ErrorNumber number);

}  // namespace check
