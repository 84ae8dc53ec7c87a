/*
 * Reads and writes an ImportRecord as tab-separated lines, each led by a keyword.
 * write_import_record hands the lines to a callback in a fixed order; read_import_record takes the
 * whole file into memory and lets a RecordReader go through it in that same order. Both sides
 * share format_line, text_role and role_words, so a change of layout has to be made in the two
 * together. The reader accepts both versions, while the writer gives the latest alone. A file at
 * fault yields a reason and no record, not even the part read so far.
 */
#include "toolkit/import_record.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include "toolkit/file_bytes.h"
#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"
#include "toolkit/tsv_text.h"

namespace toolkit {
namespace {

// The first line of every such file, with the version of its layout: 1
// before text columns and missing values, 2 since.
constexpr std::string_view format_line = "qvdata 2";
constexpr std::string_view first_format_line = "qvdata 1";

// Indexed by the value of ImportRecord::Role, in both directions: the writer looks up a role's
// word, and read_column turns a word's position back into a role. The order has to stay that of
// the enum: "class", at position 2, is class_label.
constexpr const char* role_words[] = {"input", "target", "class", "ignored"};
// A text input's role in version 2.
constexpr std::string_view text_role = "text";

// Reads the lines of a record one by one and says where one is at fault.
class RecordReader {
 public:
  explicit RecordReader(std::string bytes) : bytes_(std::move(bytes)) {}

  // The loops over columns, categories and classes stop at the first line with another keyword and
  // leave it in fields_ for the step after them, so those steps test the current line before they
  // call next().
  ReadRecord read() {
    ImportRecord record;
    if (!next() || (line_ != format_line && line_ != first_format_line))
      return fault("its first line is not \"" + std::string(format_line) + "\" (nor \"" +
                   std::string(first_format_line) + "\")");
    version_ = line_ == format_line ? 2 : 1;
    if (!next() || !key("table", 1) || !text(1, record.table)) return fault("a table line is missing here");
    if (!next()) return fault("the file ends early");
    if (version_ == 2) {
      if (fields_[0] != "missing-values" || fields_.size() < 2 || (fields_[1] != "fill" && fields_[1] != "drop"))
        return fault("a missing-values line (fill or drop, then the fields that stand for one) is missing here");
      record.missing.fill = fields_[1] == "fill";
      // The default markers go first, so that the file's list replaces them. A version 1 file has
      // no such line and keeps the defaults.
      record.missing.fields.clear();
      for (std::size_t i = 2; i < fields_.size(); ++i) {
        std::string marker;
        if (!text(i, marker) || marker.empty()) return fault("the missing-values line is not readable");
        record.missing.fields.push_back(std::move(marker));
      }
      if (!next()) return fault("the file ends early");
    }
    while (fields_[0] == "column") {
      ImportRecord::Column column;
      if (!read_column(column, record.columns.size() + 1)) return fault("the column line is not readable");
      next();
      // Category lines belong to a text column only. After a numeric one, such a line ends the
      // column loop as well and is refused where the targets line is due.
      for (; column.text && fields_[0] == "category"; next()) {
        std::string name;
        if (!key("category", 1) || !text(1, name)) return fault("the category line is not readable");
        if (std::find(column.categories.begin(), column.categories.end(), name) != column.categories.end())
          return fault("the category " + echoed(name) + " is named twice");
        column.categories.push_back(std::move(name));
      }
      if (column.text && key("missing-category", 0)) {
        column.missing_category = true;
        next();
      }
      record.columns.push_back(std::move(column));
    }
    for (; fields_[0] == "class"; next()) {
      std::string name;
      if (!key("class", 1) || !text(1, name)) return fault("the class line is not readable");
      if (std::find(record.classes.begin(), record.classes.end(), name) != record.classes.end())
        return fault("the class " + echoed(name) + " is named twice");
      record.classes.push_back(std::move(name));
    }
    std::string scaled;
    if (ended_ || !key("targets", 2) || !number(1, record.low_target) || !number(2, record.high_target))
      return fault("a targets line is missing here");
    if (!next() || !key("scaled", 1) || !text(1, scaled) || (scaled != "yes" && scaled != "no"))
      return fault("a scaled line (yes or no) is missing here");
    record.scaled = scaled == "yes";
    if (!next() || !key("network", 3) || !neurons(1, record.shape.inputs) || !neurons(2, record.shape.hidden) ||
        !neurons(3, record.shape.outputs))
      return fault("a network line (input, hidden and output neurons) is missing here");
    std::size_t test_rows = 0;
    if (!next() || !key("training", 1) || !count(1, record.training_rows))
      return fault("a training line is missing here");
    if (!next() || !key("test", 2) || !text(1, record.test_table) || !count(2, test_rows))
      return fault("a test line is missing here");
    const std::size_t targets = record.with_role(ImportRecord::Role::target).size();
    while (next()) {
      ImportRecord::TestRow row;
      if (!read_row(row, record.test_rows.size() + 1, targets, !record.classes.empty()))
        return fault("the row line is not readable");
      if (row.true_class &&
          std::find(record.classes.begin(), record.classes.end(), *row.true_class) == record.classes.end())
        return fault("the true class " + echoed(*row.true_class) + " is not among its classes");
      record.test_rows.push_back(std::move(row));
    }
    // This count shows a file cut short among its rows. Where the test line says 3 and the third
    // row has lost its line end, next() gives only two rows, and the message says 2, not 3.
    if (record.test_rows.size() != test_rows)
      return {std::nullopt, "it holds " + std::to_string(record.test_rows.size()) + " test rows, not " +
                                std::to_string(test_rows) + " as its test line says"};
    // has_truth() looks at the first row alone; this loop makes its answer hold for every row of a
    // record that was read.
    bool truth = record.has_truth();
    for (const ImportRecord::TestRow& row : record.test_rows)
      if ((row.true_class.has_value() || !row.true_values.empty()) != truth)
        return {std::nullopt, "some of its test rows have true values and some do not"};
    return {std::move(record), {}};
  }

 private:
  // The next line; false (and every later key test fails) at the end.
  bool next() {
    std::size_t end = at_ < bytes_.size() ? bytes_.find('\n', at_) : std::string::npos;
    // A last line without its line end is not a line.
    if (end == std::string::npos) {
      ended_ = true;
      fields_ = {""};
      return false;
    }
    line_ = std::string_view(bytes_).substr(at_, end - at_);
    at_ = end + 1;
    ++line_number_;
    fields_ = tsv_fields(line_);
    return true;
  }

  // The exact number of fields is part of the test, so the calls of text, number, count and
  // neurons that follow it after && can index fields_ without a check of their own.
  bool key(std::string_view word, std::size_t values) const {
    return fields_[0] == word && fields_.size() == values + 1;
  }

  bool text(std::size_t i, std::string& out) const {
    std::optional<std::string> t = tsv_text(fields_[i]);
    if (!t) return false;
    out = std::move(*t);
    return true;
  }

  bool number(std::size_t i, double& out) const {
    std::string_view f = fields_[i];
    auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), out);
    // from_chars stops at the first character it cannot use and also reads "inf" and "nan", so the
    // end and the value are both tested: "1.5x" stops at the x and fails.
    return error == std::errc() && end == f.data() + f.size() && std::isfinite(out);
  }

  bool count(std::size_t i, std::size_t& out) const {
    std::string_view f = fields_[i];
    auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), out);
    return error == std::errc() && end == f.data() + f.size();
  }

  bool neurons(std::size_t i, std::int32_t& out) const {
    std::string_view f = fields_[i];
    auto [end, error] = std::from_chars(f.data(), f.data() + f.size(), out);
    return error == std::errc() && end == f.data() + f.size() && out >= 0;
  }

  bool read_column(ImportRecord::Column& column, std::size_t expected_number) const {
    std::size_t at = 0;
    // Columns are numbered from 1 without a gap, in the order of their lines. The test for four
    // fields comes first, as the role and the name are read from fields_[2] and fields_[3] below.
    if (fields_.size() < 4 || !count(1, at) || at != expected_number) return false;
    column.number = static_cast<std::uint32_t>(at);
    if (!text(3, column.name)) return false;
    if (version_ == 2 && fields_[2] == text_role) {
      column.role = ImportRecord::Role::input;
      column.text = true;
      return fields_.size() == 4;
    }
    auto role = std::find(std::begin(role_words), std::end(role_words), fields_[2]);
    if (role == std::end(role_words)) return false;
    column.role = static_cast<ImportRecord::Role>(role - std::begin(role_words));
    bool ranged = column.role == ImportRecord::Role::input || column.role == ImportRecord::Role::target;
    if (!ranged) return fields_.size() == 4;
    // A numeric input of version 2 has its fill value after its range.
    const bool filled = version_ == 2 && column.role == ImportRecord::Role::input && fields_.size() == 7;
    // Six fields are the keyword, number, role, name, low and high; a seventh is the fill. A
    // version 2 input with six keeps NaN for its fill, so a version 1 record can be written again
    // as version 2 and still be read.
    if (fields_.size() != (filled ? 7u : 6u)) return false;
    if (filled && !number(6, column.fill)) return false;
    return number(4, column.low) && number(5, column.high) && column.low <= column.high;
  }

  bool read_row(ImportRecord::TestRow& row, std::size_t expected_number, std::size_t targets, bool classes) const {
    std::size_t row_number = 0;
    if (fields_[0] != "row" || fields_.size() < 3 || !count(1, row_number) || row_number != expected_number ||
        !count(2, row.line))
      return false;
    if (fields_.size() == 3) return true;
    if (classes) {
      std::string name;
      if (fields_.size() != 4 || !text(3, name)) return false;
      row.true_class = std::move(name);
      return true;
    }
    if (fields_.size() != 3 + targets) return false;
    for (std::size_t j = 0; j < targets; ++j) {
      double value = 0;
      if (!number(3 + j, value)) return false;
      row.true_values.push_back(value);
    }
    return true;
  }

  ReadRecord fault(const std::string& why) const {
    return {std::nullopt, "line " + std::to_string(line_number_) + ": " + why};
  }

  // Owns the characters that line_ and fields_ point into, so it must not change while they are in
  // use. The record's strings are its own and outlive the reader.
  std::string bytes_;
  int version_ = 2;
  std::size_t at_ = 0;
  std::size_t line_number_ = 0;
  bool ended_ = false;
  std::string_view line_;
  std::vector<std::string_view> fields_{""};
};

}  // namespace

// The pointers lead into `columns` and last only until that vector grows, is assigned to or is
// destroyed.
std::vector<const ImportRecord::Column*> ImportRecord::with_role(Role role) const {
  std::vector<const Column*> found;
  for (const Column& column : columns)
    if (column.role == role) found.push_back(&column);
  return found;
}

// The comparison is exact, with case and blanks: by default "NA" is missing, but "na" and " NA"
// are not.
bool MissingValues::is_missing(std::string_view field) const {
  return field.empty() || std::find(fields.begin(), fields.end(), field) != fields.end();
}

// A numeric input counts one neuron; a text input with three categories and a missing category
// counts four, so the two together give 5.
std::size_t ImportRecord::input_neurons() const {
  std::size_t neurons = 0;
  for (const Column& column : columns)
    if (column.role == Role::input) neurons += column.neurons();
  return neurons;
}

bool ImportRecord::has_truth() const {
  return !test_rows.empty() && (test_rows.front().true_class || !test_rows.front().true_values.empty());
}

void write_import_record(const ImportRecord& record, const std::function<void(std::string_view line)>& out) {
  write_import_record(record, record.columns, out);
}

void write_import_record(const ImportRecord& record, std::span<const ImportRecord::Column> columns,
                         const std::function<void(std::string_view line)>& out) {
  out(std::string(format_line) + "\n");
  out(tsv_line({"table", tsv_field(record.table)}));
  std::string missing = std::string("missing-values\t") + (record.missing.fill ? "fill" : "drop");
  for (const std::string& marker : record.missing.fields) missing += "\t" + tsv_field(marker);
  out(missing + "\n");
  for (const ImportRecord::Column& c : columns) {
    // `text` goes before the role: such a column is written as "text" whatever its role says, and
    // is read back as an input.
    const std::string role = c.text ? std::string(text_role) : role_words[static_cast<int>(c.role)];
    std::string line = "column\t" + std::to_string(c.number) + "\t" + role + "\t" + tsv_field(c.name);
    bool ranged = !c.text && (c.role == ImportRecord::Role::input || c.role == ImportRecord::Role::target);
    if (ranged) line += "\t" + shortest(c.low) + "\t" + shortest(c.high);
    // A NaN fill is left out, because number() refuses any value that is not finite and the column
    // line could not be read back.
    if (ranged && c.has_fill()) line += "\t" + shortest(c.fill);
    out(line + "\n");
    for (const std::string& category : c.categories) out(tsv_line({"category", tsv_field(category)}));
    if (c.missing_category) out("missing-category\n");
  }
  for (const std::string& name : record.classes) out(tsv_line({"class", tsv_field(name)}));
  out(tsv_line({"targets", shortest(record.low_target), shortest(record.high_target)}));
  out(tsv_line({"scaled", record.scaled ? "yes" : "no"}));
  out(tsv_line({"network", std::to_string(record.shape.inputs), std::to_string(record.shape.hidden),
                std::to_string(record.shape.outputs)}));
  out(tsv_line({"training", std::to_string(record.training_rows)}));
  out(tsv_line({"test", tsv_field(record.test_table), std::to_string(record.test_rows.size())}));
  for (std::size_t r = 0; r < record.test_rows.size(); ++r) {
    const ImportRecord::TestRow& row = record.test_rows[r];
    std::string line = "row\t" + std::to_string(r + 1) + "\t" + std::to_string(row.line);
    if (row.true_class) line += "\t" + tsv_field(*row.true_class);
    for (double v : row.true_values) line += "\t" + shortest(v);
    out(line + "\n");
  }
}

std::string import_record_text(const ImportRecord& record) {
  std::string text;
  write_import_record(record, [&](std::string_view line) { text += line; });
  return text;
}

ReadRecord read_import_record(const std::string& path) {
  // Asked before the file is opened, since opening a pipe for reading can wait without end for a
  // writer.
  if (is_fifo(path)) return {std::nullopt, fifo_left_unread};
  std::optional<std::string> bytes = file_bytes(path);
  if (!bytes) return {std::nullopt, std::string("cannot be read: ") + std::strerror(errno)};
  return RecordReader(std::move(*bytes)).read();
}

}  // namespace toolkit
