/*
 * Turns the journal of a program's row reads into messages a user can act on. RowCheck::take gets
 * each read in order and moves the shared line survey along to the lines that read used, so the
 * text of a line can be quoted beside its fault. A fault that spoils all later rows stops the
 * check, while one confined to its own line lets it go on. finish comes after the last read and
 * looks at what lies beyond it.
 */
#include "check/row_check.h"

#include <algorithm>

#include "toolkit/counted.h"
#include "toolkit/shown_text.h"
#include "toolkit/text_scan.h"

namespace check {

using toolkit::counted;
using toolkit::decimal_comma_in;
using toolkit::echoed;
using toolkit::first_non_number;
using toolkit::first_number_fault;
using toolkit::LineSurvey;
using toolkit::number_fault_words;

namespace {

std::string line_word(std::size_t line) { return "line " + std::to_string(line); }

std::string values_word(std::size_t n) { return counted(n, "value"); }

}  // namespace

// Uses up the survey: whatever is needed from the current lines must be taken before this call.
std::size_t unterminated_line(LineSurvey& lines) {
  while (lines.next()) {
  }
  if (lines.unterminated().find_first_not_of(" \t\r") == std::string_view::npos) return 0;
  return lines.line() + 1;
}

// Repeats are closed here because finish returns early once the check has stopped.
void RowCheck::stop() {
  findings_.close_repeats();
  stopped_ = true;
}

// For \"3,14\" the message names 3 and 14 as the two values read and advises 3.14.
std::string RowCheck::decimal_comma_text(std::string_view word) const {
  std::string point(word);
  std::replace(point.begin(), point.end(), ',', '.');
  std::string first(word.substr(0, word.find(',')));
  std::string second(word.substr(word.find(',') + 1));
  return echoed(word) + " has a decimal comma: " + layout_.program + " reads it as two values, " + first + " and " +
         second + " (a comma separates values), so the " + layout_.row + " gets other values than written; write " +
         point;
}

// A read that failed before the end of the file, on its last line.
void RowCheck::failure_error(const record_io::InspectedRead& read, const std::string& name) {
  // The causes are tried from the most telling to the most general: a decimal comma, then a number
  // that does not fit a single value, then a word that is no number.
  const auto last = static_cast<std::size_t>(read.last_record);
  const std::string stop = std::string(layout_.program) + " stops with \"" + read.failure->words + "\"";
  lines_.move_to(last);
  // When the survey does not stand on that line the text stays empty, and the message speaks of
  // \"a value\" instead of quoting another line's word.
  const std::string_view text = lines_.line() == last ? lines_.text() : std::string_view();
  if (std::string_view word = decimal_comma_in(text); !word.empty()) {
    findings_.error(layout_.file, last, decimal_comma_text(word));
    return;
  }
  // The rows hold single values (and a dataset its label, which any value fits).
  if (read.failure->number == record_io::ErrorNumber::input_conversion_error) {
    if (std::string_view word = first_number_fault(text, record_io::NumberItem::single); !word.empty()) {
      findings_.error(layout_.file, last,
                      echoed(word) + " " + number_fault_words(word, record_io::NumberItem::single) + ", but " + name +
                          " needs single values here (" + layout_.needs + "): " + stop);
      return;
    }
  }
  std::string_view word = first_non_number(text);
  findings_.error(layout_.file, last,
                  (word.empty() ? std::string("a value") : echoed(word)) + " is no number, but " + name +
                      " needs numbers here (" + layout_.needs + "): " + stop);
}

void RowCheck::take(const record_io::InspectedRead& read) {
  // Counted even after a stop, so that the index stays the read's place in the file's sequence.
  const std::size_t index = reads_++;
  if (stopped_) return;
  // Set for the reads before the first row too, so finish starts after the title when no rows are
  // asked for.
  last_record_ = static_cast<std::size_t>(read.last_record);
  if (index < layout_.first_read) return;
  // Rows count from 1: with first_read 1, the read of index 1 is row 1.
  const std::size_t row = index - layout_.first_read + 1;
  const std::string name = std::string(layout_.row) + " " + std::to_string(row);
  const auto first = static_cast<std::size_t>(read.first_record);
  const auto last = static_cast<std::size_t>(read.last_record);
  const std::string program = layout_.program;
  if (read.failure && read.failure->number == record_io::ErrorNumber::end_of_file) {
    // Counted before unterminated_line runs the survey to the end of the file; it covers the
    // read's first line and all values after it.
    std::size_t found = lines_.move_to(first) ? lines_.values() + lines_.rest().values : 0;
    if (std::size_t tail = unterminated_line(lines_); tail != 0) {
      findings_.error(layout_.file, tail,
                      "the last line has no line end, so " + program + " never reads it and stops with \"" +
                          read.failure->words + "\" in " + name + "; end the line with a line end");
    } else {
      findings_.error(layout_.file, std::max<std::size_t>(lines_.line(), 1),
                      "the file ends in " + name + ", which needs " + values_word(layout_.values) + " (" +
                          layout_.needs + ") and finds " + std::to_string(found) + ": " + program + " stops with \"" +
                          read.failure->words + "\"; the file holds " +
                          counted(row - 1, (std::string("whole ") + layout_.row).c_str()) + " of the " +
                          std::to_string(layout_.rows) + " the parameter file asks for");
    }
    stop();
    return;
  }
  if (read.failure) {
    failure_error(read, name);
    stop();
    return;
  }
  // The lines of the read, each looked at once: a decimal comma on any of
  // them, and the values before its last line.
  std::size_t before = 0;
  for (std::size_t line = first; line <= last && lines_.move_to(line); ++line) {
    // The survey's text belongs to another line then, so nothing is said of this one.
    if (lines_.line() != line) continue;
    if (std::string_view word = decimal_comma_in(lines_.text()); !word.empty()) {
      // Told before any leftover values, which the comma itself may cause: in a row of 2 values,
      // \"3,14 5\" gives 3 and 14 and leaves 5. The check goes on with the next row.
      findings_.repeated_error(layout_.file + ":decimal comma", layout_.file, line, decimal_comma_text(word));
      in_line_ = false;
      return;
    }
    if (line < last) before += lines_.values();
  }
  // Nothing left over means the row ended with its line, even if it was spread over several lines.
  if (read.values_left == 0) return;
  in_line_ = false;
  // All on one line: a row of 5 with 2 left over means the line holds 7. The next row still starts
  // on its own line, so the check goes on.
  if (first == last) {
    findings_.repeated_error(layout_.file + ":left over", layout_.file, last,
                             line_word(last) + " holds " + values_word(layout_.values + read.values_left) + ", " +
                                 std::to_string(read.values_left) + " more than " + name + " needs (" + layout_.needs +
                                 "): " + program + " ignores the last " + std::to_string(read.values_left) +
                                 "; check the counts of the parameter file");
    return;
  }
  findings_.error(
      layout_.file, first,
      name + " runs short: " +
          (first + 1 == last ? line_word(first) + " holds"
                             : "lines " + std::to_string(first) + " to " + std::to_string(last - 1) + " hold") +
          " only " + std::to_string(before) + " of the " + values_word(layout_.values) + " it needs (" + layout_.needs +
          "): " + program + " takes the rest from " + line_word(last) + " and skips the " +
          values_word(read.values_left) + " left there, so every later " + layout_.row + " is read out of line");
  // Every later row is shifted by this one, so further messages would only repeat its effect.
  stop();
}

bool RowCheck::finish() {
  if (stopped_) return false;
  findings_.close_repeats();
  // Without a read there is no last record to look beyond.
  if (reads_ == 0) return in_line_;
  LineSurvey::Rest rest = lines_.move_to(last_record_) ? lines_.rest() : LineSurvey::Rest{};
  if (rest.values > 0) {
    std::string what = values_word(rest.values);
    std::string advice;
    // Only whole rows suggest a wrong count: 10 values left with 5 to a row are 2 rows, so the
    // advice is the present count plus 2. The test for 0 comes first to keep the remainder
    // defined.
    if (layout_.values > 0 && rest.values % layout_.values == 0) {
      std::size_t more = rest.values / layout_.values;
      what += " (" + counted(more, (std::string("whole ") + layout_.row).c_str()) + ")";
      advice = "; " + layout_.count_advice + " to " + std::to_string(layout_.rows + more);
    }
    findings_.error(layout_.file, rest.first_line,
                    line_word(rest.first_line) + " and the lines after it hold " + what + " that " + layout_.program +
                        " never reads: it reads only the " + counted(layout_.rows, layout_.row) +
                        " the parameter file asks for" + advice);
    in_line_ = false;
  }
  // Still false if an earlier row had a decimal comma or values left over.
  return in_line_;
}

}  // namespace check
