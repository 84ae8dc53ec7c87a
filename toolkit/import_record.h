#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "network/network_shape.h"

namespace toolkit {

// The fields of a table that stand for a missing value: an empty one, and
// these; and whether an input's missing value is filled in (else its row
// is left out).
struct MissingValues {
  std::vector<std::string> fields{"NA", "NaN", "?"};
  bool fill = true;

  bool is_missing(std::string_view field) const;
};

// What an import decided, as NAME.qvdata holds it: enough for scoring the
// results of its test rows, for later imports of new rows, and for checking
// a prediction run's datasets against the training rows.
struct ImportRecord {
  enum class Role : unsigned char { input, target, class_label, ignored };

  // A wide table has one for each of its columns, which outweigh its rows:
  // the members run from the largest to the smallest, without padding
  // between them, and each is as small as it can be (88 bytes in all).
  struct Column {
    std::string name;  // the header's, or "column N"
    // A text input: one input neuron for each category of the training
    // rows, in order, 1 for the row's and 0 for the others; and one more,
    // the last, where the missing values are a category of their own.
    std::vector<std::string> categories;
    // The training rows' smallest and largest value, in the table's units
    // (numeric inputs and targets only).
    double low = 0.0;
    double high = 0.0;
    // A numeric input's value for a missing one: the training rows' mean,
    // which is finite; NaN for none (in a record of version 1, whose
    // imports had no missing values).
    double fill = std::numeric_limits<double>::quiet_NaN();
    std::uint32_t number = 0;  // in the table, counting from 1 (a line of 2^32 fields is 8 GiB)
    Role role = Role::input;
    bool text = false;
    bool missing_category = false;

    bool has_fill() const { return !std::isnan(fill); }
    // The input neurons the column gives (inputs only).
    std::size_t neurons() const { return text ? categories.size() + (missing_category ? 1 : 0) : 1; }
  };

  struct TestRow {
    std::size_t line = 0;  // its line in the test rows' table
    // The true class (with classes) or the true values of the targets, in
    // the table's units; neither for new rows without them.
    std::optional<std::string> true_class;
    std::vector<double> true_values;
  };

  std::string table;  // the training rows' table
  MissingValues missing;
  std::vector<Column> columns;       // every column of the table, in order
  std::vector<std::string> classes;  // in the order of the output neurons
  double low_target = 0.1;           // a class's target when it is not the row's
  double high_target = 0.9;          // ... and when it is
  bool scaled = false;               // inputs to [0, 1], targets to [low, high]
  network::NetworkShape shape;       // of the network its files are for
  std::size_t training_rows = 0;
  std::string test_table;          // the test rows' table
  std::vector<TestRow> test_rows;  // in the order of the dataset file

  std::vector<const Column*> with_role(Role role) const;
  bool has_truth() const;
  // The input neurons of every input column.
  std::size_t input_neurons() const;
};

// The text of NAME.qvdata, of the latest version: a line at a time to
// `out`, or whole.
void write_import_record(const ImportRecord& record, const std::function<void(std::string_view line)>& out);
// The same with `columns` in place of the record's own, which are left
// unread: an import writes its plan's columns without a copy of them.
void write_import_record(const ImportRecord& record, std::span<const ImportRecord::Column> columns,
                         const std::function<void(std::string_view line)>& out);
std::string import_record_text(const ImportRecord& record);

// Reads NAME.qvdata of either version: the record, or the reason it is not
// one.
struct ReadRecord {
  std::optional<ImportRecord> record;
  std::string error;  // with the line, when one is at fault
};
ReadRecord read_import_record(const std::string& path);

}  // namespace toolkit
