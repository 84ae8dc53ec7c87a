/*
 * Turns a printed results file back into rows, and prints a single output in the same form so that
 * the two can be compared as text. Columns, widths and decimals are worked out at compile time
 * from the formats in predict, so a change to those formats carries over to this reader. Each line
 * is cut at its line end, passed over if it belongs to the heading, checked for its exact length,
 * and split into label and output field. The first line that does not fit ends the reading with
 * its number and no rows.
 */
#include "data/results_table.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "data/number_field.h"
#include "predict/results_table.h"
#include "record_io/field_text.h"
#include "record_io/input_text.h"
#include "toolkit/file_bytes.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using record_io::FormatNode;

// The records a format of no items writes: one more than its slashes.
constexpr std::size_t records_of(const record_io::Format& format) {
  std::size_t records = 1;
  for (const FormatNode& node : format.nodes())
    if (node.kind == FormatNode::Kind::slash) ++records;
  return records;
}

// Where item `n` of a row of one record stands: its column, from 0, its
// width and, for a number, its decimals.
struct Field {
  std::size_t column = 0;
  std::size_t width = 0;
  std::size_t digits = 0;
};
// Adds up the skips and the widths of the items before the one asked for. With a skip of 2, an
// item of width 5, a skip of 3 and another item, item 1 stands at column 2 + 5 + 3 = 10. Other
// kinds of node add nothing to the column, so the row format must place its items by skips and
// widths alone.
constexpr Field item_field(const record_io::Format& format, std::size_t n) {
  Field field;
  std::size_t items = 0;
  for (const FormatNode& node : format.nodes()) {
    if (node.kind == FormatNode::Kind::skip) field.column += static_cast<std::size_t>(node.width);
    if (node.kind != FormatNode::Kind::data) continue;
    field.width = static_cast<std::size_t>(node.width);
    field.digits = static_cast<std::size_t>(node.digits);
    if (items++ == n) return field;
    field.column += field.width;
  }
  // A format with too few items gives all zeros.
  return {};
}

// The table as Vosmerk writes it: the heading, then rows of the label and
// ten times an output.
constexpr std::size_t heading_records = records_of(predict::results_heading);
constexpr Field label_field = item_field(predict::results_row, 0);
constexpr Field value_field = item_field(predict::results_row, 1);
constexpr std::size_t label_column = label_field.column;
constexpr std::size_t label_width = label_field.width;
constexpr std::size_t value_column = value_field.column;
constexpr std::size_t value_width = value_field.width;
// This also stops the build when the row format has no second item, since item_field then gives
// zero decimals.
static_assert(value_field.digits > 0, "ten times an output is written with decimals");

// Strips spaces but not tabs. The result is a view into `s`, and is empty when `s` is all blanks.
constexpr std::string_view without_blanks(std::string_view s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// The heading's first words, "For dataset".
constexpr std::string_view first_text(const record_io::Format& format) {
  for (const FormatNode& node : format.nodes())
    if (node.kind == FormatNode::Kind::literal) return without_blanks(node.text);
  return {};
}
constexpr std::string_view heading_start = first_text(predict::results_heading);

// Empty text passes, so fixed_field accepts a number with no digit before its point.
bool digits_only(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The value field as the row's F editing writes a number: right-justified,
// a minus for a negative one, the integer digits, the point and its
// decimals.
bool fixed_field(std::string_view field) {
  // An all-blank field has no first non-blank, and substr would throw on that position; the
  // minimum leaves an empty number instead, which fails for want of a point.
  std::string_view number = field.substr(std::min(field.find_first_not_of(' '), field.size()));
  if (number.starts_with('-')) number.remove_prefix(1);
  const std::size_t point = number.find('.');
  return point != std::string_view::npos && number.size() - point - 1 == value_field.digits &&
         digits_only(number.substr(0, point)) && digits_only(number.substr(point + 1));
}

// ... and an output that is not a number.
bool not_a_number_field(std::string_view field) { return without_blanks(field) == "NaN"; }

}  // namespace

// Uses the width and decimals of the table's own value field, so the text can be compared
// character by character with ResultRow::field.
std::string printed_output(float output) {
  return record_io::fixed_field_text(static_cast<int>(value_width), static_cast<int>(value_field.digits),
                                     predict::row_value(output));
}

PrintedValue printed_value(std::string_view field) {
  // A field in neither form falls through to the next line and comes back unreadable; NaN comes
  // back readable but without a value.
  if (fixed_field(field)) return {true, number_value(std::string(without_blanks(field)))};
  return {not_a_number_field(field), std::nullopt};
}

ReadResults read_results_table(const std::string& path) {
  // Asked before the file is opened, since reading a pipe could wait for a writer without end.
  if (toolkit::is_fifo(path)) return {std::nullopt, 0, toolkit::fifo_left_unread};
  std::optional<std::string> bytes = toolkit::file_bytes(path);
  if (!bytes) return {std::nullopt, 0, "cannot be read: " + std::string(std::strerror(errno))};
  std::vector<ResultRow> rows;
  std::size_t start = 0;
  std::size_t line = 0;
  while (start < bytes->size()) {
    std::size_t end = bytes->find(record_io::record_end, start);
    // `line` still counts the lines completed, so the unfinished one is line + 1. Refusing it
    // keeps a file cut off in its last row from passing as whole.
    if (end == std::string::npos) return {std::nullopt, line + 1, "its last line has no line end"};
    std::string_view record = record_io::without_carriage_return({bytes->data() + start, end - start});
    start = end + 1;
    ++line;
    if (line == 1 && without_blanks(record).rfind(heading_start, 0) != 0)
      return {std::nullopt, 1, "it does not begin with the heading of Vosmerk's results table"};
    // The heading's later lines are counted but their text is not examined.
    if (line <= heading_records) continue;
    // The exact length also keeps the two substr calls below within the record.
    if (record.size() != value_column + value_width)
      return {std::nullopt, line, "the line is not a row of Vosmerk's results table"};
    ResultRow row;
    row.line = line;
    row.label = std::string(without_blanks(record.substr(label_column, label_width)));
    row.field = record.substr(value_column, value_width);
    const PrintedValue printed = printed_value(row.field);
    if (!printed.readable)
      return {std::nullopt, line,
              "not a results row of Vosmerk: its output field " + toolkit::echoed(row.field) +
                  " is neither a number of the table's form nor NaN"};
    row.value = printed.value;
    rows.push_back(std::move(row));
  }
  if (line < heading_records) return {std::nullopt, line, "the heading of Vosmerk's results table is not whole"};
  return {std::move(rows), 0, {}};
}

}  // namespace data
