#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "toolkit/line_reader.h"

namespace toolkit {

// The lines of a data file in order, each with the values the free-form read
// sees on it: a check goes through them as the program's reads go on, and
// holds one line at a time.
class LineSurvey {
 public:
  explicit LineSurvey(const std::string& file);
  ~LineSurvey();
  LineSurvey(const LineSurvey&) = delete;
  LineSurvey& operator=(const LineSurvey&) = delete;

  // On to the next line; false at the end of the file.
  bool next();
  // On to line n, never back; false when the file ends before it.
  bool move_to(std::size_t n);

  // The line it stands on (0 before the first; the last line after the end),
  // its text and its values.
  std::size_t line() const { return line_; }
  std::string_view text() const { return text_; }
  std::size_t values() const { return values_; }
  // After the end: the bytes after the last line end.
  std::string_view unterminated() const { return lines_.unterminated(); }

  // The values on every later line, to the end of the file, and the first
  // of those lines that holds a value (0 when none does).
  struct Rest {
    std::size_t values = 0;
    std::size_t first_line = 0;
  };
  Rest rest();

  // Called with the values of every line the survey passes, in order.
  void on_each_line(std::function<void(std::size_t values)> each) { each_ = std::move(each); }

 private:
  LineReader lines_;
  bool connected_ = false;
  bool counting_ = true;  // until the read that counts values fails
  bool at_end_ = false;
  std::size_t line_ = 0;
  std::string_view text_;
  std::size_t values_ = 0;
  std::function<void(std::size_t)> each_;
};

}  // namespace toolkit
