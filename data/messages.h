#pragma once

#include <cstddef>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "check/shown_text.h"

namespace data {

enum class Severity { error, warning, note };

// One finding, in the form compilers and editors use:
// "FILE:LINE: error: TEXT". A line of 0 stands for the whole file.
struct Message {
  std::string file;
  std::size_t line = 0;
  Severity severity = Severity::error;
  std::string text;
};

// What a command found, in the order found. A fault of one kind on many
// lines is said once, on its first line, and the rest counted in a note
// after it.
class Messages {
 public:
  void error(const std::string& file, std::size_t line, std::string text);
  void note(const std::string& file, std::size_t line, std::string text);
  // An error that may come again on other lines: `kind` tells which are the
  // same (the file, the fault and the column, say).
  void repeated_error(const std::string& kind, const std::string& file, std::size_t line, std::string text);

  std::size_t errors() const;
  // Every message, with the notes of the repeats after their first line.
  void print(std::ostream& out) const;

 private:
  struct Repeats {
    std::size_t message = 0;  // the index of its first message
    std::size_t more = 0;
  };
  std::vector<Message> all_;
  std::map<std::string, Repeats> repeats_;
};

// "1 error", "2 errors", "3 classes".
std::string counted(std::size_t n, const char* word);

// A value from a user's file as a message echoes it: in apostrophes,
// control characters visibly, a long one shortened ('abc' or 'abc...xyz'
// (80 characters)).
using check::echoed;

// A name from a user's file, as a message names a column or a class by it:
// as echoed, without the apostrophes when it is whole.
std::string name_shown(std::string_view name);

}  // namespace data
