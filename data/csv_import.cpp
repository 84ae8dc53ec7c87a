#include "data/csv_import.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <set>

#include "data/class_order.h"
#include "data/column_choice.h"
#include "data/csv_table.h"
#include "data/file_set.h"
#include "data/number_field.h"
#include "data/program_files.h"
#include "data/read_back.h"
#include "data/row_split.h"
#include "data/training_defaults.h"
#include "record_io/error_table.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"
#include "toolkit/number_text.h"
#include "toolkit/scaling.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

using toolkit::approximately;
using toolkit::counted;
using toolkit::echoed;
using toolkit::ImportRecord;
using toolkit::name_shown;
using toolkit::ReadRecord;
using toolkit::shortest;
using Role = ImportRecord::Role;
using Column = ImportRecord::Column;

// A long run of one class in the training rows, which on-line training
// learns poorly: at least this many rows ...
constexpr std::size_t long_run_rows = 10;
// ... and at least this share of the training rows.
constexpr std::size_t long_run_share = 5;

// One data line of a table: the values of its inputs and targets, in the
// order of the plan's columns, each with the text it is written as when it
// is not scaled, and its class label.
struct Row {
  std::size_t line = 0;
  std::vector<std::string> texts;
  std::vector<double> values;
  std::string class_label;
};

// The rows of one table and where they come from.
struct LoadedTable {
  std::string file;
  std::vector<Row> rows;
};

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::string default_name(std::size_t number) { return "column " + std::to_string(number); }

class Import {
 public:
  Import(const ImportRequest& request, std::ostream& out)
      : request_(request),
        out_(out),
        name_(output_name(request)),
        base_(file_name_of(name_)),
        decimal_mark_(request.decimal_comma ? ',' : '.') {}

  int run() {
    if (request_.scale_from && !read_other()) return finish();
    std::optional<Table> main = read(request_.csv_file, request_.separator);
    if (!main) return finish();
    separator_ = main->separator;
    if (!plan_columns(*main)) return finish();
    LoadedTable table = load_rows(*main, request_.csv_file, first_data_line_);
    std::optional<LoadedTable> test;
    if (request_.test_file) {
      std::optional<Table> second = read(*request_.test_file, separator_);
      if (!second) return finish();
      test = load_test_table(*second);
    }
    if (findings_.errors() > 0) return finish();
    if (table.rows.empty()) {
      findings_.error(request_.csv_file, 0, "the file holds no data line, so there is no row to write");
      return finish();
    }
    if (test && test->rows.empty()) {
      findings_.error(test->file, 0, "the file holds no data line, so there is no test row to write");
      return finish();
    }
    if (class_index_ && truth_ && !decide_classes(table, test)) return finish();
    if (!assign_rows(table, test)) return finish();
    find_ranges();
    form_files();
    if (findings_.errors() > 0) return finish();
    write_files();
    return finish();
  }

 private:
  bool class_mode() const { return class_index_.has_value(); }
  bool scaled() const { return other_ ? other_->scaled : request_.scale.value_or(class_mode()); }
  toolkit::Scaling scaling() const { return {scaled(), request_.low_target, request_.high_target}; }

  // --- The tables -------------------------------------------------------------

  std::optional<Table> read(const std::string& path, char separator) {
    std::optional<Table> table = read_table(path, separator, request_.decimal_comma);
    if (!table) findings_.error(path, 0, "cannot be read: " + std::string(std::strerror(errno)));
    return table;
  }

  bool read_other() {
    ReadRecord read = toolkit::read_import_record(*request_.scale_from);
    if (!read.record) {
      findings_.error(*request_.scale_from, 0, "is not what an import writes: " + read.error);
      return false;
    }
    other_ = std::move(read.record);
    classes_ = other_->classes;
    return true;
  }

  // The columns that may hold text, by index from 0, as far as the command
  // line or the other import tells them.
  std::set<std::size_t> text_columns() const {
    std::set<std::size_t> text;
    if (other_) {
      for (const Column& c : other_->columns)
        if (c.role == Role::class_label || c.role == Role::ignored) text.insert(c.number - 1);
      return text;
    }
    if (request_.class_column)
      if (std::optional<std::size_t> c = column_by_number(*request_.class_column)) text.insert(*c);
    for (const std::string& given : request_.ignored_columns)
      if (std::optional<std::size_t> c = column_by_number(given)) text.insert(*c);
    return text;
  }

  std::string field_label(std::size_t index) const {
    std::string label = "field " + std::to_string(index + 1);
    const std::string& name = columns_[index].name;
    if (name != default_name(index + 1)) label += " (" + name_shown(name) + ")";
    return label;
  }

  // --- The columns ------------------------------------------------------------

  bool numeric_mode() const { return !request_.class_column && !other_; }

  bool plan_columns(const Table& table) {
    if (table.lines.empty()) {
      findings_.error(request_.csv_file, 0, "the file holds no data line, so there is no row to write");
      return false;
    }
    const TableLine& first = table.lines.front();
    const bool header = first_line_is_header(first.fields, request_.header, text_columns());
    first_data_line_ = header ? 1 : 0;
    field_count_ = first.fields.size();
    const bool classes = request_.class_column || (other_ && !other_->classes.empty());
    if (header && classes) {
      std::size_t data_fields = table.lines.size() > 1 ? table.lines[1].fields.size() : 0;
      class_names_ = counts_and_class_names(first.fields, table.lines.size() - 1, data_fields);
      if (class_names_) field_count_ = data_fields;
    }
    if (header && !class_names_) header_names_ = first.fields;
    if (numeric_mode())
      field_count_ = request_.inputs.value_or(0) + request_.outputs.value_or(0) + request_.ignored_columns.size();
    for (std::size_t i = 0; i < field_count_; ++i) {
      Column column;
      column.number = i + 1;
      const bool named = header_names_ && i < header_names_->size() && !(*header_names_)[i].empty();
      column.name = named ? (*header_names_)[i] : default_name(i + 1);
      columns_.push_back(column);
    }
    if (!(other_ ? roles_of_other() : roles_from_command_line())) return false;
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      if (columns_[i].role == Role::input) inputs_.push_back(i);
      if (columns_[i].role == Role::target) targets_.push_back(i);
      if (columns_[i].role == Role::class_label) class_index_ = i;
    }
    truth_ = !other_inputs_only_;
    if (header_names_ && header_names_->size() != expected_fields()) {
      field_count_error(request_.csv_file, first);
      return false;
    }
    return true;
  }

  std::size_t expected_fields() const { return columns_.size(); }

  bool chosen(const std::string& option, const std::string& given, std::size_t& index) {
    ChosenColumn c = choose_column(given, header_names_ ? &*header_names_ : nullptr, field_count_);
    if (!c.index) {
      findings_.error(request_.csv_file, 0, option + " " + name_shown(given) + ": " + c.error);
      return false;
    }
    index = *c.index;
    return true;
  }

  bool roles_from_command_line() {
    for (Column& c : columns_) c.role = Role::input;
    bool ok = true;
    for (const std::string& given : request_.ignored_columns) {
      std::size_t index = 0;
      if (chosen("--ignore", given, index))
        columns_[index].role = Role::ignored;
      else
        ok = false;
    }
    if (!ok) return false;
    if (request_.class_column) {
      std::size_t index = 0;
      if (!chosen("--class", *request_.class_column, index)) return false;
      if (columns_[index].role == Role::ignored) {
        findings_.error(request_.csv_file, 0,
                        "--class " + name_shown(*request_.class_column) + " is also given to --ignore");
        return false;
      }
      columns_[index].role = Role::class_label;
      return true;
    }
    // The first N columns that are kept are the inputs, the next M the targets.
    std::size_t kept = 0;
    for (Column& c : columns_) {
      if (c.role == Role::ignored) continue;
      c.role = kept++ < request_.inputs.value_or(0) ? Role::input : Role::target;
    }
    return true;
  }

  bool roles_of_other() {
    const ImportRecord& other = *other_;
    std::vector<const Column*> other_inputs = other.with_role(Role::input);
    if (field_count_ == other.columns.size()) {
      for (std::size_t i = 0; i < field_count_; ++i) {
        std::string name = columns_[i].name;
        columns_[i] = other.columns[i];
        if (header_names_ && !names_agree(name, other.columns[i]))
          return other_columns_differ(i, name, other.columns[i].name);
      }
      return true;
    }
    if (field_count_ == other_inputs.size()) {
      // New rows to predict: the input columns alone, in their order.
      other_inputs_only_ = true;
      for (std::size_t i = 0; i < field_count_; ++i) {
        std::string name = columns_[i].name;
        columns_[i] = *other_inputs[i];
        columns_[i].number = i + 1;
        if (header_names_ && !names_agree(name, *other_inputs[i]))
          return other_columns_differ(i, name, other_inputs[i]->name);
      }
      return true;
    }
    findings_.error(request_.csv_file, first_data_line_ == 1 ? 1 : 0,
                    "the table has " + counted(field_count_, "column") + ", but " + *request_.scale_from + " is of " +
                        counted(other.columns.size(), "column") + " (or " + counted(other_inputs.size(), "input") +
                        " alone, for new rows to predict)");
    return false;
  }

  // A header name agrees with the other import's when either has no name.
  static bool names_agree(const std::string& here, const Column& there) {
    return here == there.name || there.name == default_name(there.number) || here.rfind("column ", 0) == 0;
  }

  bool other_columns_differ(std::size_t i, const std::string& here, const std::string& there) {
    findings_.error(request_.csv_file, 1,
                    "column " + std::to_string(i + 1) + " is named " + echoed(here) + ", but " + *request_.scale_from +
                        " has " + echoed(there) + " there");
    return false;
  }

  // --- The rows ---------------------------------------------------------------

  void field_count_error(const std::string& file, const TableLine& line) {
    std::string expectation = "the table has " + std::to_string(expected_fields()) + " columns";
    if (numeric_mode()) {
      const std::size_t ignored = request_.ignored_columns.size();
      expectation = "--inputs " + std::to_string(*request_.inputs) + " --outputs " + std::to_string(*request_.outputs) +
                    (ignored == 0 ? "" : " with " + counted(ignored, "column") + " ignored") + " needs " +
                    std::to_string(expected_fields());
    }
    findings_.repeated_error(file + ":fields:" + std::to_string(line.fields.size()), file, line.number,
                             "the line has " + counted(line.fields.size(), "field") + ", but " + expectation +
                                 " (separator '" + separator_ + "')");
  }

  // The number of a field, or nothing with the fault said.
  std::optional<std::string> number_in(const std::string& file, const TableLine& line, std::size_t c) {
    const std::string& field = line.fields[c];
    std::optional<std::string> text = plain_number(field, decimal_mark_);
    const std::string kind = file + ":" + std::to_string(c) + ":";
    if (!text) {
      std::string why = field.empty() ? field_label(c) + " is empty: every input and target needs a number"
                                      : field_label(c) + " " + echoed(field) + " is no number";
      if (!request_.decimal_comma && field.find(',') != std::string::npos)
        why += " (for a decimal comma, give --decimal-comma)";
      else if (class_mode() && !field.empty())
        why += ": every column but the class is an input; --ignore " + std::to_string(c + 1) + " leaves it out";
      findings_.repeated_error(kind + "number", file, line.number, why);
      return std::nullopt;
    }
    if (!fits_single(*text)) {
      findings_.repeated_error(kind + "single", file, line.number,
                               field_label(c) + " " + echoed(field) +
                                   " does not fit a single-precision number (at most about 3.4E38): the programs "
                                   "would stop with \"" +
                                   std::string(record_io::error_words(record_io::ErrorNumber::input_conversion_error)) +
                                   "\"");
      return std::nullopt;
    }
    return text;
  }

  LoadedTable load_rows(const Table& table, const std::string& file, std::size_t first) {
    LoadedTable loaded{file, {}};
    for (std::size_t n = first; n < table.lines.size(); ++n) {
      const TableLine& line = table.lines[n];
      if (line.fields.size() != expected_fields()) {
        field_count_error(file, line);
        continue;
      }
      Row row;
      row.line = line.number;
      bool whole = true;
      for (std::size_t c : inputs_and_targets()) {
        std::optional<std::string> text = number_in(file, line, c);
        if (!text) {
          whole = false;
          continue;
        }
        row.values.push_back(number_value(*text));
        row.texts.push_back(std::move(*text));
      }
      if (class_index_ && truth_) {
        row.class_label = line.fields[*class_index_];
        if (row.class_label.empty()) {
          findings_.repeated_error(file + ":class", file, line.number,
                                   field_label(*class_index_) + ", the class, is empty");
          whole = false;
        }
      }
      if (whole) loaded.rows.push_back(std::move(row));
    }
    return loaded;
  }

  LoadedTable load_test_table(const Table& table) {
    const std::string& file = *request_.test_file;
    if (table.lines.empty()) return {file, {}};
    const TableLine& first = table.lines.front();
    bool header = first_line_is_header(first.fields, request_.header, text_columns());
    if (header && header_names_ && first.fields != *header_names_) {
      for (std::size_t i = 0; i < std::min(first.fields.size(), header_names_->size()); ++i)
        if (first.fields[i] != (*header_names_)[i]) {
          findings_.error(file, first.number,
                          "column " + std::to_string(i + 1) + " is named " + echoed(first.fields[i]) + ", but " +
                              request_.csv_file + " has " + echoed((*header_names_)[i]) + " there");
          return {file, {}};
        }
    }
    return load_rows(table, file, header ? 1 : 0);
  }

  std::vector<std::size_t> inputs_and_targets() const {
    std::vector<std::size_t> both = inputs_;
    both.insert(both.end(), targets_.begin(), targets_.end());
    return both;
  }

  // --- The classes ------------------------------------------------------------

  // A label as the import names its class: the name of the table's first
  // line for a class number of scikit-learn's form.
  std::string class_name(const std::string& label) const {
    if (!class_names_) return label;
    char* end = nullptr;
    unsigned long k = std::strtoul(label.c_str(), &end, 10);
    if (label.empty() || *end != '\0' || label[0] == '-' || label[0] == '+' || k >= class_names_->size()) return label;
    return (*class_names_)[k];
  }

  bool decide_classes(LoadedTable& table, std::optional<LoadedTable>& test) {
    // The classes are those of the whole table (a split holds some rows of
    // each out), or the other import's.
    std::map<std::string, std::vector<std::size_t>> rows_of;
    for (const Row& row : table.rows) rows_of[row.class_label].push_back(row.line);
    if (class_names_) {
      bool numbered = std::all_of(rows_of.begin(), rows_of.end(),
                                  [&](const auto& entry) { return class_name(entry.first) != entry.first; });
      if (!numbered) {
        findings_.note(request_.csv_file, 1,
                       "the first line holds counts and " + counted(class_names_->size(), "class name") +
                           ", but the classes are not numbered 0 to " + std::to_string(class_names_->size() - 1) +
                           ": the labels name the classes");
        class_names_.reset();
      }
    }
    if (other_) {
      classes_ = other_->classes;
    } else {
      std::set<std::string> labels;
      for (const auto& [label, lines] : rows_of) labels.insert(label);
      for (const std::string& label : sorted_classes(labels, decimal_mark_)) classes_.push_back(class_name(label));
      if (classes_.size() < 2) {
        findings_.error(
            request_.csv_file, 0,
            "the class column holds one class only, " + echoed(classes_.front()) + ": there is nothing to tell apart");
        return false;
      }
      for (const auto& [label, lines] : rows_of)
        if (lines.size() < 2)
          findings_.error(request_.csv_file, lines.front(),
                          "the class " + echoed(class_name(label)) +
                              " has one row only: a network cannot both learn it and be tested on it; give it more "
                              "rows or leave the row out");
    }
    for (std::size_t k = 0; k < classes_.size(); ++k) class_number_[classes_[k]] = k;
    auto known = [&](LoadedTable& rows, const std::string& among) {
      for (Row& row : rows.rows) {
        row.class_label = class_name(row.class_label);
        if (!class_number_.contains(row.class_label))
          findings_.repeated_error(rows.file + ":unknown class", rows.file, row.line,
                                   "the class " + echoed(row.class_label) + " is not among " + among +
                                       ", so the network has no output for it");
      }
    };
    if (other_)
      known(table, "the classes of " + *request_.scale_from);
    else
      for (Row& row : table.rows) row.class_label = class_name(row.class_label);
    if (test) known(*test, "the classes of the training rows of " + request_.csv_file);
    return findings_.errors() == 0;
  }

  // --- Training and test rows -------------------------------------------------

  bool assign_rows(LoadedTable& table, std::optional<LoadedTable>& test) {
    if (request_.test_file) {
      for (std::size_t r : training_order(table.rows.size(), request_.seed)) training_.push_back(table.rows[r]);
      test_ = std::move(test->rows);
      test_file_ = test->file;
    } else if (request_.split) {
      std::vector<std::size_t> group(table.rows.size(), 0);
      if (class_mode())
        for (std::size_t r = 0; r < table.rows.size(); ++r) group[r] = class_number_.at(table.rows[r].class_label);
      RowSplit split =
          split_rows(group, class_mode() ? classes_.size() : 1, *request_.split, request_.seed.value_or(0));
      if (split.test.empty()) {
        findings_.error(request_.csv_file, 0,
                        "--split " + shortest(*request_.split) + " holds out no row of " +
                            counted(table.rows.size(), "row") +
                            (class_mode() ? " (round(fraction * rows) of each class, and one row of each stays)"
                                          : " (round(fraction * rows), and one row stays)") +
                            "; give a larger fraction");
        return false;
      }
      for (std::size_t r : split.training) training_.push_back(table.rows[r]);
      for (std::size_t r : split.test) test_.push_back(table.rows[r]);
      test_file_ = request_.csv_file;
      held_out_line_ = "held out " + std::to_string(test_.size()) + " of " + counted(table.rows.size(), "row") +
                       " as the test rows, with seed " + std::to_string(*request_.seed);
    } else if (other_) {
      test_ = std::move(table.rows);
      test_file_ = request_.csv_file;
    } else {
      for (std::size_t r : training_order(table.rows.size(), request_.seed)) training_.push_back(table.rows[r]);
    }
    if (class_mode() && !request_.seed && !training_.empty()) note_long_runs();
    return true;
  }

  void note_long_runs() {
    std::size_t longest = 0;
    std::size_t longest_start = 0;
    for (std::size_t start = 0; start < training_.size();) {
      std::size_t end = start;
      while (end < training_.size() && training_[end].class_label == training_[start].class_label) ++end;
      if (end - start > longest) {
        longest = end - start;
        longest_start = start;
      }
      start = end;
    }
    if (longest < long_run_rows || longest * long_run_share < training_.size()) return;
    findings_.note(request_.csv_file, training_[longest_start].line,
                   "the training rows keep the table's order, in which the classes come in long runs (" +
                       std::to_string(longest) + " rows of " + echoed(training_[longest_start].class_label) +
                       " from here on): on-line training learns such an order poorly; give --seed N to shuffle them");
  }

  // --- Ranges and values --------------------------------------------------------

  void find_ranges() {
    if (other_) return;
    const std::vector<std::size_t> columns = inputs_and_targets();
    for (std::size_t k = 0; k < columns.size(); ++k) {
      Column& column = columns_[columns[k]];
      column.low = training_.empty() ? 0.0 : training_.front().values[k];
      column.high = column.low;
      for (const Row& row : training_) {
        column.low = std::min(column.low, row.values[k]);
        column.high = std::max(column.high, row.values[k]);
      }
    }
  }

  // The value of plan column `k` of a row as the files hold it.
  std::optional<WrittenValue> written(const Row& row, std::size_t k, bool test_row) {
    const std::size_t c = inputs_and_targets()[k];
    const Column& column = columns_[c];
    const double v = row.values[k];
    if (test_row && (v < column.low || v > column.high)) {
      if (outside_++ == 0) first_outside_ = {row.line, c};
    }
    if (!scaled()) return WrittenValue{std::strtof(row.texts[k].c_str(), nullptr), row.texts[k]};
    const auto f = static_cast<float>(scaling().written(column, v));
    if (!std::isfinite(f)) {
      const std::string file = test_row ? test_file_ : request_.csv_file;
      findings_.repeated_error(file + ":" + std::to_string(c) + ":scaled", file, row.line,
                               field_label(c) + " " + echoed(row.texts[k]) + ", scaled by the training range " +
                                   shortest(column.low) + " to " + shortest(column.high) +
                                   ", is no finite single-precision number");
      return std::nullopt;
    }
    return WrittenValue{f, shortest(f)};
  }

  std::vector<WrittenValue> written_values(const Row& row, std::size_t count, bool test_row) {
    std::vector<WrittenValue> values;
    for (std::size_t k = 0; k < count; ++k)
      if (std::optional<WrittenValue> v = written(row, k, test_row)) values.push_back(std::move(*v));
    return values;
  }

  double default_rms_error() const { return class_mode() ? default_class_rms_error : default_target_rms_error; }

  std::size_t outputs() const {
    if (other_) return static_cast<std::size_t>(other_->shape.outputs);
    return class_mode() ? classes_.size() : targets_.size();
  }

  void form_files() {
    const std::size_t inputs = inputs_.size();
    const auto low = static_cast<float>(request_.low_target);
    const auto high = static_cast<float>(request_.high_target);
    training_files_.base = base_;
    training_files_.inputs = static_cast<std::int32_t>(inputs);
    training_files_.outputs = static_cast<std::int32_t>(outputs());
    training_files_.hidden = static_cast<std::int32_t>(
        request_.hidden.value_or(other_ && training_.empty() ? static_cast<std::size_t>(other_->shape.hidden)
                                                             : default_hidden(inputs, outputs())));
    training_files_.eta = request_.eta.value_or(default_eta);
    training_files_.alpha = request_.alpha.value_or(default_alpha);
    training_files_.title = "Patterns from " + file_name_of(request_.csv_file) + ": " + counted(inputs, "input") +
                            ", then " + counted(outputs(), "target") + (class_mode() ? ", one for each class" : "");
    for (const Row& row : training_) {
      std::vector<WrittenValue> pattern = written_values(row, inputs + (class_mode() ? 0 : targets_.size()), false);
      if (class_mode())
        for (std::size_t k = 0; k < classes_.size(); ++k) {
          const float t = k == class_number_.at(row.class_label) ? high : low;
          pattern.push_back({t, shortest(t)});
        }
      training_files_.patterns.push_back(std::move(pattern));
    }
    if (findings_.errors() > 0) return;
    // A tolerance asked for stands for its error alone; the default leaves
    // room for what no fit of these rows can reach.
    if (!request_.rms_error) overlap_ = overlap_sumerror(training_files_.patterns, inputs);
    training_files_.tolerance =
        tolerance_for(request_.rms_error.value_or(default_rms_error()), overlap_, training_.size(), outputs());
    prediction_files_.base = base_;
    prediction_files_.inputs = training_files_.inputs;
    prediction_files_.hidden = training_files_.hidden;
    prediction_files_.outputs = training_files_.outputs;
    for (const Row& row : test_) prediction_files_.datasets.push_back(written_values(row, inputs, true));
    if (outside_ > 0)
      findings_.note(test_file_, first_outside_.first,
                     counted(outside_, "test value") + (outside_ == 1 ? " lies" : " lie") +
                         " outside the range of the training rows, the first in " + field_label(first_outside_.second));
  }

  ImportRecord record() const {
    ImportRecord record;
    record.table = other_ && training_.empty() ? other_->table : request_.csv_file;
    record.columns = columns_;
    record.classes = classes_;
    record.low_target = other_ ? other_->low_target : request_.low_target;
    record.high_target = other_ ? other_->high_target : request_.high_target;
    record.scaled = scaled();
    record.shape = {training_files_.inputs, training_files_.hidden, training_files_.outputs};
    record.training_rows = training_.size();
    record.test_table = test_file_;
    for (const Row& row : test_) {
      ImportRecord::TestRow test_row;
      test_row.line = row.line;
      if (truth_ && class_mode()) test_row.true_class = row.class_label;
      if (truth_ && !class_mode())
        test_row.true_values.assign(row.values.begin() + static_cast<std::ptrdiff_t>(inputs_.size()), row.values.end());
      record.test_rows.push_back(std::move(test_row));
    }
    return record;
  }

  // --- The files ----------------------------------------------------------------

  void write_files() {
    const std::filesystem::path directory = std::filesystem::path(name_).parent_path();
    auto path_of = [&](const std::string& file) { return (directory / file).string(); };
    struct Planned {
      std::string path;
      std::string bytes;
    };
    std::vector<Planned> files;
    const bool training = !training_.empty();
    const bool test = !test_.empty();
    if (training) {
      files.push_back({path_of(training_files_.pattern_file()), pattern_file_text(training_files_)});
      files.push_back({path_of(training_files_.parameter_file()), training_parameter_text(training_files_)});
    }
    if (test) {
      files.push_back({path_of(prediction_files_.dataset_file()), dataset_file_text(prediction_files_)});
      files.push_back({path_of(prediction_files_.parameter_file()), prediction_parameter_text(prediction_files_)});
    }
    files.push_back({path_of(base_ + ".qvdata"), toolkit::import_record_text(record())});
    if (!request_.force)
      for (const Planned& f : files)
        if (std::filesystem::exists(f.path)) findings_.error(f.path, 0, "exists already; give --force to overwrite it");
    if (findings_.errors() > 0) return;
    FileSet set(request_.force);
    for (const Planned& f : files) {
      int error = 0;
      if (!set.write(f.path, f.bytes, error)) {
        findings_.error(f.path, 0, "cannot be written: " + std::string(std::strerror(error)));
        return;
      }
    }
    std::optional<ReadBackFault> differs;
    if (training)
      differs = training_read_back(training_files_, set.written_at(path_of(training_files_.parameter_file())),
                                   set.written_at(path_of(training_files_.pattern_file())));
    if (!differs && test)
      differs = prediction_read_back(prediction_files_, set.written_at(path_of(prediction_files_.parameter_file())),
                                     set.written_at(path_of(prediction_files_.dataset_file())));
    if (differs) {
      findings_.error(path_of(differs->file), 0,
                      differs->what + " when read back as the program reads it, a fault of qvdata's own");
      return;
    }
    std::string failed;
    int error = 0;
    if (!set.place(failed, error)) {
      findings_.error(failed, 0,
                      error == EEXIST ? std::string("exists already; give --force to overwrite it")
                                      : "cannot be written: " + std::string(std::strerror(error)));
      return;
    }
    for (const Planned& f : files) written_.push_back(f.path);
  }

  std::string wrote_line() const {
    std::vector<std::string> parts;
    for (const std::string& path : written_) {
      std::string part = path;
      if (path.ends_with(".Pat")) part += " (" + counted(training_.size(), "pattern") + ")";
      if (path.ends_with("_test.dat")) part += " (" + counted(test_.size(), "dataset") + ")";
      parts.push_back(part);
    }
    std::string line = "wrote ";
    for (std::size_t i = 0; i < parts.size(); ++i)
      line += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return line;
  }

  std::vector<std::string> scale_lines() const {
    std::vector<std::string> lines;
    if (other_ && scaled()) lines.push_back("scaled by the factors of " + *request_.scale_from);
    if (!scaled() || other_) return lines;
    for (std::size_t c : inputs_and_targets()) {
      const Column& column = columns_[c];
      const bool input = column.role == Role::input;
      std::string line = (input ? "input " : "target ") + std::to_string(c + 1) +
                         (column.name != default_name(c + 1) ? " (" + name_shown(column.name) + ")" : "") + ": " +
                         scaling().rule(column);
      lines.push_back("scaled " + line);
    }
    return lines;
  }

  int finish() {
    findings_.print(out_);
    if (findings_.errors() > 0) {
      out_ << "qvdata: nothing written: " << counted(findings_.errors(), "error") << '\n';
      return 1;
    }
    if (class_mode() && !classes_.empty()) {
      // Names with a comma in them are told apart in apostrophes.
      const bool apart = std::any_of(classes_.begin(), classes_.end(),
                                     [](const std::string& c) { return c.find(',') != std::string::npos; });
      std::string list;
      for (std::size_t k = 0; k < classes_.size(); ++k)
        list += (k == 0 ? "" : ", ") + (apart ? echoed(classes_[k]) : name_shown(classes_[k]));
      out_ << "qvdata: " << counted(classes_.size(), "class") << ", one output neuron each: " << list << '\n';
    }
    if (!held_out_line_.empty()) out_ << "qvdata: " << held_out_line_ << '\n';
    for (const std::string& line : scale_lines()) out_ << "qvdata: " << line << '\n';
    if (!training_.empty() && !request_.rms_error)
      out_ << "qvdata: Error Tolerance " << shortest(training_files_.tolerance)
           << ": a root-mean-square output error of " << shortest(default_rms_error())
           << (overlap_ > 0 ? ", plus " + approximately(overlap_) + " for the rows whose nearest row has other targets"
                            : "")
           << '\n';
    out_ << "qvdata: " << wrote_line() << '\n';
    return 0;
  }

  const ImportRequest& request_;
  std::ostream& out_;
  const std::string name_;
  const std::string base_;
  const char decimal_mark_;
  char separator_ = ',';
  toolkit::Findings findings_;

  std::optional<ImportRecord> other_;
  bool other_inputs_only_ = false;
  std::size_t first_data_line_ = 0;  // 1 when the first line is a header
  std::size_t field_count_ = 0;
  std::optional<std::vector<std::string>> header_names_;
  std::optional<std::vector<std::string>> class_names_;  // of scikit-learn's first line
  std::vector<Column> columns_;
  std::vector<std::size_t> inputs_;
  std::vector<std::size_t> targets_;
  std::optional<std::size_t> class_index_;
  bool truth_ = true;  // the rows hold their classes or targets

  std::vector<std::string> classes_;
  std::map<std::string, std::size_t> class_number_;
  std::vector<Row> training_;
  std::vector<Row> test_;
  std::string test_file_;
  std::string held_out_line_;
  std::size_t outside_ = 0;
  std::pair<std::size_t, std::size_t> first_outside_{0, 0};

  double overlap_ = 0.0;
  TrainingFiles training_files_;
  PredictionFiles prediction_files_;
  std::vector<std::string> written_;
};

}  // namespace

std::string output_name(const ImportRequest& request) {
  if (request.output_name) return *request.output_name;
  std::filesystem::path csv(request.csv_file);
  return (csv.parent_path() / csv.stem()).string();
}

int import_csv(const ImportRequest& request, std::ostream& out) { return Import(request, out).run(); }

}  // namespace data
