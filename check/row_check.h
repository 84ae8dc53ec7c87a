#pragma once

#include <cstddef>
#include <string>

#include "record_io/checker_reads.h"
#include "toolkit/findings.h"
#include "toolkit/line_survey.h"

namespace check {

// What one read of a pattern or dataset file takes, for the messages.
struct RowLayout {
  std::string file;            // the file as the parameter file names it
  const char* program;         // "Quendar"
  const char* row;             // "pattern", "dataset"
  std::size_t values = 0;      // values each row needs
  std::string needs;           // "2 inputs, then 3 targets"
  std::size_t first_read = 0;  // the index of the first row's read (after a title)
  std::size_t rows = 0;        // rows the parameter file asks for
  std::string count_advice;    // "set the number of patterns (line 8 of Quendar.Par)"
};

// Explains what the program's row reads did, read by read as they come,
// with the lines they used from `lines`: the row the file ends in, a last
// line without a line end, a value that is no number or does not fit, a
// decimal comma, values left over on a row's line, a row that runs short
// (and every later row out of line), and values after the last row read.
class RowCheck {
 public:
  RowCheck(const RowLayout& layout, toolkit::LineSurvey& lines, toolkit::Findings& findings)
      : layout_(layout), lines_(lines), findings_(findings) {}

  // The next read of the file's sequence, the reads before the first row's
  // included.
  void take(const record_io::InspectedRead& read);
  // After the last read: true when every row got the values of its own line.
  bool finish();

 private:
  // The same fault on many lines is told once, with the count of the rest,
  // whose notes come when the reads stop or end.
  void stop();
  std::string decimal_comma_text(std::string_view word) const;
  void failure_error(const record_io::InspectedRead& read, const std::string& name);

  const RowLayout& layout_;
  toolkit::LineSurvey& lines_;
  toolkit::Findings& findings_;
  std::size_t reads_ = 0;
  std::size_t last_record_ = 0;
  bool stopped_ = false;
  bool in_line_ = true;
};

// The line number of a last line without a line end, 0 when there is none:
// the survey goes on to the end of the file to tell.
std::size_t unterminated_line(toolkit::LineSurvey& lines);

}  // namespace check
