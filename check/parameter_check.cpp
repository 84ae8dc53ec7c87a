/*
 * Turns what a program's own reads of a parameter file did into findings that name the cause and
 * the cure. The reads are walked in record order, and record k is expected to fill line k + 1
 * alone. The first read that fails, runs out of file or ends on a later line is explained and ends
 * the walk, since the values after it are no longer the ones meant. A number that stays on its
 * line is then compared with its written text. File names are judged by two separate functions,
 * which go back to the raw line because the stored name no longer shows what was cut from it.
 */
#include "check/parameter_check.h"

#include <algorithm>
#include <filesystem>

#include "record_io/input_text.h"
#include "toolkit/error_words.h"
#include "toolkit/findings.h"
#include "toolkit/shown_text.h"
#include "toolkit/text_scan.h"

namespace check {

using toolkit::blank_line;
using toolkit::decimal_comma_word;
using toolkit::echoed;
using toolkit::Findings;
using toolkit::first_word;
using toolkit::logical_word;
using toolkit::number_fault;
using toolkit::number_fault_words;
using toolkit::NumberFault;
using toolkit::quoted_words;
using toolkit::unclosed_quote;
using toolkit::visible;

namespace {

// A phrase without a subject, so that a message can put "it" before it, or the program's name
// through stops_with.
std::string stops(const record_io::StatementFailure& failure) { return "stops with \"" + failure.words + "\""; }

std::string stops_with(const Reader& reader, const record_io::StatementFailure& failure) {
  return std::string(reader.program) + " " + stops(failure);
}

std::string line_word(std::size_t line) { return "line " + std::to_string(line); }

// A count written with one of these is cut to a whole number.
bool fraction_mark(char c) { return c == record_io::decimal_point || record_io::is_exponent_letter(c); }

// The read of record `k` found no record left, or the file ended inside it.
void explain_end_of_file(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t k,
                         const std::vector<RecordAsRead>& records, const record_io::InspectedRead& read,
                         Findings& findings) {
  const std::size_t line = k + 1;
  const RecordAsRead& record = records[k];
  // Dereferences the failure, so the caller must already have seen that this read failed, as
  // check_parameter_records does.
  const std::string stop = stops_with(reader, *read.failure);
  // Asked first: a last line without a line end can look complete in the raw text, and the tests
  // below would then put the blame on something else, such as its remark.
  if (std::size_t tail = unterminated_line(raw); tail != 0) {
    findings.error(file, tail,
                   "the last line has no line end, so " + std::string(reader.program) + " never reads it: it " +
                       stops(*read.failure) + " while reading " + record.what + "; end the line with a line end");
    return;
  }
  if (static_cast<std::size_t>(read.first_record) > raw.line_count) {
    findings.error(file, std::max<std::size_t>(raw.line_count, 1),
                   "the file ends before " + record.what + ", which " + reader.program + " reads from " +
                       line_word(line) + ": it " + stops(*read.failure) + "; a " + reader.kind +
                       " parameter file has " + std::to_string(records.size()) + " lines, each a value and its remark");
    return;
  }
  // From here on the read began inside the file and ran out while looking for more. The open quote
  // comes before the missing remark, because a quote that is never closed swallows the remark too.
  if (unclosed_quote(raw.line(line))) {
    findings.error(file, line,
                   "the quote that opens " + line_word(line) + " is never closed: " + reader.program +
                       " reads to the end of the file looking for its end and " + stops(*read.failure) +
                       "; close the quote");
    return;
  }
  if (blank_line(raw.line(line))) {
    findings.error(file, line,
                   line_word(line) + " is blank and the file ends after it: " + stop + " while reading " + record.what +
                       "; write " + record.what + " and its remark there");
    return;
  }
  // Reached by elimination: the line is there, is not blank and has no open quote, so what the
  // read still wanted was the remark.
  findings.error(file, line,
                 line_word(line) + " has no remark after its value, and " + reader.program +
                     " looks for it on the next line, past the end of the file: it " + stops(*read.failure) +
                     "; add a remark such as '" + record.remark + "'");
}

// Read `k` went on past its own line: name the cause, then show what every
// later read receives.
void explain_shift(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t k,
                   const std::vector<RecordAsRead>& records, const InspectedFile& inspected, Findings& findings) {
  const std::size_t line = k + 1;
  const std::string next = line_word(line + 1);
  const std::string later = "so every later value comes from the line after its own";
  if (blank_line(raw.line(line))) {
    findings.error(file, line,
                   line_word(line) + " is blank: " + reader.program + " skips it and reads " + records[k].what +
                       " from " + next + ", " + later + "; remove the blank line");
  } else if (unclosed_quote(raw.line(line))) {
    findings.error(file, line,
                   "the quote that opens " + line_word(line) + " is not closed on it: the text goes on into " + next +
                       ", " + later + "; close the quote");
  } else {
    findings.error(file, line,
                   line_word(line) + " has no remark after its value: " + reader.program + " takes the first word of " +
                       next + " as the remark and skips the rest of that line, " + later + "; add a remark such as '" +
                       records[k].remark + "'");
  }
  for (std::size_t j = k + 1; j < inspected.reads.size(); ++j) {
    const record_io::InspectedRead& read = inspected.reads[j];
    const auto from = static_cast<std::size_t>(read.first_record);
    if (!read.failure) {
      findings.note(file, from, records[j].what + " is then read from " + line_word(from) + " as " + records[j].value);
    } else if (read.failure->number == record_io::ErrorNumber::end_of_file) {
      findings.note(file, std::max<std::size_t>(raw.line_count, 1),
                    "then the file ends before " + records[j].what + ": " + stops_with(reader, *read.failure));
    } else {
      // A read may begin on one line and fail on a later one. A failure is therefore placed where
      // the read ended, while a value above is placed where its read began.
      std::size_t at = static_cast<std::size_t>(read.last_record);
      findings.note(file, at,
                    records[j].what + " is then read from " + line_word(at) +
                        ", which holds no number there: " + stops_with(reader, *read.failure));
    }
  }
}

// A single-line read that worked: is the number the one written?
void check_number(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                  const RecordAsRead& record, Findings& findings) {
  // The word is cut at its first quote mark, so that a remark written right against the value
  // drops off: 0,5'Eta' leaves 0,5. Without a quote mark the whole word stays.
  std::string_view word = first_word(raw.line(line));
  std::string_view value = word.substr(0, word.find_first_of(record_io::quote_marks));
  // For 0,5 the program's read stops at the comma and gives 0. The message shows that value beside
  // the text with a point in place of the comma, 0.5.
  if (decimal_comma_word(value)) {
    std::string point(value);
    std::replace(point.begin(), point.end(), ',', '.');
    findings.error(file, line,
                   echoed(value) + " has a decimal comma: " + reader.program + " reads " + record.what + " as " +
                       record.value + " (a comma ends a number) and takes what follows as the remark; write " + point);
  } else if (logical_word(value)) {
    findings.error(file, line,
                   echoed(value) + " is no number: " + reader.program + " reads it as a logical value, so " +
                       record.what + " is " + record.value + "; write a number");
  } else if (record.kind == ParameterKind::count && std::any_of(value.begin(), value.end(), fraction_mark)) {
    // A warning and not an error, so the file still counts as usable. The mark alone is enough to
    // draw it: 3.0 is told as well as 3.7, and both are read as 3.
    findings.warning(file, line,
                     echoed(value) + " is read as " + record.value + ": " + reader.program +
                         " cuts a count to a whole number; write " + record.value);
  }
}

}  // namespace

std::string name_value(const record_io::FixedText<20>& text) {
  return echoed(record_io::trimmed_file_name(text.view()));
}

// False comes about in two ways: the walk ended early, or check_number added an error on the way.
// Warnings leave the result true. What a name record says is not judged here; the caller passes it
// to check_name_record afterwards.
bool check_parameter_records(const std::string& file, const Reader& reader, const RawFile& raw,
                             const InspectedFile& inspected, const std::vector<RecordAsRead>& records,
                             Findings& findings) {
  if (inspected.connection) {
    findings.error(file, 0, "cannot be opened: " + stops_with(reader, *inspected.connection));
    return false;
  }
  bool usable = true;
  for (std::size_t k = 0; k < inspected.reads.size() && k < records.size(); ++k) {
    const record_io::InspectedRead& read = inspected.reads[k];
    const std::size_t line = k + 1;
    // Must come before the test for a shift: a read that ran out of file may also have gone past
    // its own line, and explain_shift would then speak of a value taken from the lines below.
    if (read.failure && read.failure->number == record_io::ErrorNumber::end_of_file) {
      explain_end_of_file(file, reader, raw, k, records, read, findings);
      return false;
    }
    // Must come before the test for a plain failure: a bad number met on a later line is the
    // result of the shift, and the text of this line would be blamed for it.
    if (static_cast<std::size_t>(read.last_record) > line) {
      explain_shift(file, reader, raw, k, records, inspected, findings);
      return false;
    }
    // The read failed on its own line, so the first word of that line is what it could not take.
    if (read.failure) {
      std::string_view word = first_word(raw.line(line));
      word = word.substr(0, word.find_first_of(record_io::quote_marks));
      const record_io::NumberItem item = records[k].kind == ParameterKind::count
                                             ? record_io::NumberItem::integer
                                             : record_io::NumberItem::double_precision;
      // The kind of the record decides how the word is judged: a count as an integer, other
      // numbers in double precision. A word with a known number fault gets the words for that
      // fault, and anything else is told as no number.
      if (records[k].kind != ParameterKind::name && number_fault(word, item) != NumberFault::none)
        findings.error(file, line,
                       echoed(word) + " " + number_fault_words(word, item) + ", but " + records[k].what +
                           " is read here: " + stops_with(reader, *read.failure));
      else
        findings.error(file, line,
                       echoed(word) + " is no number, but " + records[k].what +
                           " is read here: " + stops_with(reader, *read.failure) + "; write a number");
      return false;
    }
    if (records[k].kind != ParameterKind::name) {
      // check_number returns nothing, so the error count before and after tells whether it
      // objected. The walk goes on after such an error, because the value stayed on its line and
      // the later records are still in place; several bad numbers are thus told in one go.
      std::size_t before = findings.errors();
      check_number(file, reader, raw, line, records[k], findings);
      if (findings.errors() > before) usable = false;
    }
  }
  return usable;
}

// Needs whole_value, the name before it is cut to file_name_length, because the stored name cannot
// show that characters were lost. The tests run from blank to cut by a mark to too long, and the
// first that applies gives the single finding.
bool check_name_record(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                       const RecordAsRead& record, const std::string& whole_value, Findings& findings) {
  std::string_view text = raw.line(line);
  std::size_t start = text.find_first_not_of(record_io::blanks);
  // The test against npos keeps a blank line from being indexed.
  bool quoted_name = start != std::string_view::npos && record_io::is_quote_mark(text[start]);
  if (whole_value.empty()) {
    findings.error(file, line,
                   record.what + " is blank: " + reader.program + " hands the system an empty name and stops with " +
                       quoted_words(record_io::ErrorNumber::file_not_found) + "; write the file's name");
    return false;
  }
  if (!quoted_name && start != std::string_view::npos) {
    // An unquoted name is the text as written up to where it stopped, so this is the position of
    // the character that ended it. For data/a.txt the name is data, end is 4 and the character
    // there is the slash; an "a" follows it, so the name was cut. A name that runs to the end of
    // the line counts as ended by a blank.
    std::size_t end = start + whole_value.size();
    char stop = end < text.size() ? text[end] : ' ';
    // Only a mark with more of the name after it cuts the name.
    bool inside = (stop == record_io::input_end || stop == record_io::value_separator) && end + 1 < text.size() &&
                  !record_io::is_blank(text[end + 1]);
    if (inside) {
      std::string_view written = first_word(text);
      const char* mark = stop == record_io::input_end ? "slash" : "comma";
      findings.error(file, line,
                     "the unquoted name " + echoed(written) + " ends at its " + mark + ": " + reader.program +
                         " opens the file " + echoed(whole_value.substr(0, network::file_name_length)) +
                         "; put the name in apostrophes");
      return false;
    }
  }
  // Holds for quoted names too. A name of exactly 20 characters passes; one of 21 loses its last.
  if (whole_value.size() > network::file_name_length) {
    findings.error(file, line,
                   "the name " + echoed(whole_value) + " has " + std::to_string(whole_value.size()) + " characters: " +
                       reader.program + " keeps the first " + std::to_string(network::file_name_length) +
                       " and opens " + echoed(whole_value.substr(0, network::file_name_length)) +
                       "; use a name of at most " + std::to_string(network::file_name_length) + " characters");
    return false;
  }
  return true;
}

// Looks for two causes that are hard to see in an editor, a byte order mark and an unquoted blank.
// The caller's message is used when neither is found, so each call adds exactly one error.
void explain_missing_name(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                          const std::string& name, Findings& findings, std::string message) {
  // An editor that saves "UTF-8 with BOM" puts these bytes before the first name.
  constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";
  // The mark stands at the very start of a file, so no other line is looked at.
  if (line == 1 && name.starts_with(byte_order_mark)) {
    findings.error(file, line,
                   "line 1 begins with a byte order mark, which " + std::string(reader.program) +
                       " reads as part of the name: it opens " + echoed(name) + ", which does not exist; save " +
                       visible(file) + " without a byte order mark");
    return;
  }
  std::string_view text = raw.line(line);
  std::size_t start = text.find_first_not_of(record_io::blanks);
  if (start != std::string_view::npos && !record_io::is_quote_mark(text[start])) {
    // An unquoted name ends at a blank: the rest of it became the remark.
    std::size_t gap = start + name.size();
    std::size_t next = text.find_first_not_of(record_io::blanks, gap);
    if (next != std::string_view::npos) {
      std::string_view rest = first_word(text.substr(next));
      // Keeps the blanks between the two words as they were written: in "my data.txt" the name is
      // my, the next word is data.txt, and the two are joined with their one blank. One more word
      // is tried, so a name with two separate blanks gets the caller's message.
      std::string joined = name + std::string(text.substr(gap, next - gap)) + std::string(rest);
      std::error_code error;
      // The guess is told only when a file of the joined name is really there. The overload with
      // an error code returns false on a failed query instead of throwing.
      if (std::filesystem::exists(joined, error)) {
        findings.error(file, line,
                       "the name " + echoed(joined) + " holds a blank: unquoted, it ends at the blank and " +
                           reader.program + " opens the file " + echoed(name) +
                           ", which does not exist; put the name in apostrophes");
        return;
      }
    }
  }
  findings.error(file, line, std::move(message));
}

}  // namespace check
