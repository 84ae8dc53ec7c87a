#include "check/row_check.h"

#include <algorithm>
#include <map>

#include "check/shown_text.h"
#include "check/text_scan.h"

namespace qvcheck {
namespace {

std::string line_word(std::size_t line) { return "line " + std::to_string(line); }

std::string values_word(std::size_t n) { return counted(n, "value"); }

// The same fault on many lines is told once, with the count of the rest.
class Repeats {
 public:
  // True the first time a kind of fault is seen.
  bool first(const std::string& kind, std::size_t line) {
    auto [it, inserted] = seen_.try_emplace(kind, Seen{line, 0});
    if (!inserted) ++it->second.more;
    return inserted;
  }
  void notes(const std::string& file, Diagnostics& diagnostics) const {
    for (const auto& [kind, seen] : seen_)
      if (seen.more > 0)
        diagnostics.note(file, seen.line, "the same on " + counted(seen.more, "more line"));
  }

 private:
  struct Seen {
    std::size_t line;
    std::size_t more;
  };
  std::map<std::string, Seen> seen_;
};

// The first line from `from` to `to` with a decimal comma, 0 when none.
std::size_t decimal_comma_line(const RawFile& raw, std::size_t from, std::size_t to) {
  for (std::size_t line = from; line <= to; ++line)
    if (!decimal_comma_in(raw.line(line)).empty()) return line;
  return 0;
}

void decimal_comma_error(const RowLayout& layout, const RawFile& raw, std::size_t line, Diagnostics& diagnostics) {
  std::string_view word = decimal_comma_in(raw.line(line));
  std::string point(word);
  std::replace(point.begin(), point.end(), ',', '.');
  std::string first(word.substr(0, word.find(',')));
  std::string second(word.substr(word.find(',') + 1));
  diagnostics.error(layout.file, line,
                    echoed(word) + " has a decimal comma: " + layout.program + " reads it as two values, " + first +
                        " and " + second + " (a comma separates values), so the " + layout.row +
                        " gets other values than written; write " + point);
}

}  // namespace

std::size_t values_on_lines(const std::vector<std::size_t>& line_values, std::size_t from, std::size_t to) {
  std::size_t sum = 0;
  for (std::size_t line = from; line <= to && line <= line_values.size(); ++line) sum += line_values[line - 1];
  return sum;
}

bool check_rows(const RowLayout& layout, const RawFile& raw, const std::vector<std::size_t>& line_values,
                const InspectedFile& inspected, Diagnostics& diagnostics) {
  Repeats repeats;
  bool in_line = true;
  const std::string program = layout.program;
  for (std::size_t i = layout.first_read; i < inspected.reads.size(); ++i) {
    const record_io::InspectedRead& read = inspected.reads[i];
    const std::size_t row = i - layout.first_read + 1;
    const std::string name = std::string(layout.row) + " " + std::to_string(row);
    const auto first = static_cast<std::size_t>(read.first_record);
    const auto last = static_cast<std::size_t>(read.last_record);
    if (read.failure && read.failure->number == 24) {
      const std::string stop = program + " stops with \"" + read.failure->words + "\"";
      if (std::size_t tail = unterminated_line(raw); tail != 0) {
        diagnostics.error(layout.file, tail,
                          "the last line has no line end, so " + program + " never reads it and stops with \"" +
                              read.failure->words + "\" in " + name + "; end the line with a line end");
      } else {
        std::size_t found = values_on_lines(line_values, first, raw.lines.size());
        diagnostics.error(layout.file, std::max<std::size_t>(raw.lines.size(), 1),
                          "the file ends in " + name + ", which needs " + values_word(layout.values) + " (" +
                              layout.needs + ") and finds " + std::to_string(found) + ": " + stop + "; the file holds " +
                              counted(row - 1, (std::string("whole ") + layout.row).c_str()) + " of the " +
                              std::to_string(layout.rows) + " the parameter file asks for");
      }
      repeats.notes(layout.file, diagnostics);
      return false;
    }
    if (read.failure) {
      const std::string stop = program + " stops with \"" + read.failure->words + "\"";
      if (decimal_comma_line(raw, last, last) != 0) {
        decimal_comma_error(layout, raw, last, diagnostics);
      } else {
        std::string_view word = first_non_number(raw.line(last));
        diagnostics.error(layout.file, last,
                          (word.empty() ? std::string("a value") : echoed(word)) + " is no number, but " + name +
                              " needs numbers here (" + layout.needs + "): " + stop);
      }
      repeats.notes(layout.file, diagnostics);
      return false;
    }
    if (std::size_t comma = decimal_comma_line(raw, first, last); comma != 0) {
      if (repeats.first("decimal comma", comma)) decimal_comma_error(layout, raw, comma, diagnostics);
      in_line = false;
      continue;
    }
    if (read.values_left == 0) continue;
    in_line = false;
    if (first == last) {
      if (repeats.first("left over", last))
        diagnostics.error(layout.file, last,
                          line_word(last) + " holds " + values_word(layout.values + read.values_left) + ", " +
                              std::to_string(read.values_left) + " more than " + name + " needs (" + layout.needs +
                              "): " + program + " ignores the last " + std::to_string(read.values_left) +
                              "; check the counts of the parameter file");
      continue;
    }
    std::size_t before = values_on_lines(line_values, first, last - 1);
    diagnostics.error(layout.file, first,
                      name + " runs short: " +
                          (first + 1 == last ? line_word(first) + " holds"
                                             : "lines " + std::to_string(first) + " to " + std::to_string(last - 1) + " hold") +
                          " only " + std::to_string(before) + " of the " + values_word(layout.values) + " it needs (" +
                          layout.needs + "): " + program + " takes the rest from " + line_word(last) + " and skips the " +
                          values_word(read.values_left) + " left there, so every later " + layout.row +
                          " is read out of line");
    repeats.notes(layout.file, diagnostics);
    return false;
  }
  repeats.notes(layout.file, diagnostics);
  if (!inspected.failure && !inspected.reads.empty()) {
    const auto last = static_cast<std::size_t>(inspected.reads.back().last_record);
    std::size_t extra = values_on_lines(line_values, last + 1, line_values.size());
    if (extra > 0) {
      std::size_t from = last + 1;
      while (from <= line_values.size() && line_values[from - 1] == 0) ++from;
      std::string what = values_word(extra);
      std::string advice;
      if (layout.values > 0 && extra % layout.values == 0) {
        std::size_t more = extra / layout.values;
        what += " (" + counted(more, (std::string("whole ") + layout.row).c_str()) + ")";
        advice = "; " + layout.count_advice + " to " + std::to_string(layout.rows + more);
      }
      diagnostics.error(layout.file, from,
                        line_word(from) + " and the lines after it hold " + what + " that " + program +
                            " never reads: it reads only the " + counted(layout.rows, layout.row) +
                            " the parameter file asks for" + advice);
      in_line = false;
    }
  }
  return in_line;
}

}  // namespace qvcheck
