/*
 * Warns when a dataset's input lies far outside the values the network was trained on. The
 * constructor looks for an import record beside a test parameter file and turns its input columns
 * into one range per input neuron. The values are then passed to look one at a time, which counts
 * those far outside and remembers the first, and report turns that into findings at the end. When
 * no usable record is found there are no ranges, and the other two steps stay silent.
 */
#include "check/training_range.h"

#include <cmath>
#include <filesystem>

#include "toolkit/counted.h"
#include "toolkit/file_bytes.h"
#include "toolkit/import_record.h"
#include "toolkit/number_text.h"
#include "toolkit/scaling.h"
#include "toolkit/shown_text.h"

namespace check {

using toolkit::counted;
using toolkit::Findings;
using toolkit::shortest;
using toolkit::visible;

namespace {

constexpr std::string_view test_suffix = "_test.Par";

}  // namespace

// Each early return leaves ranges_ empty, which turns the comparison off. A record that exists but
// can't be used gets a note; a missing one gets none.
TrainingRangeWatch::TrainingRangeWatch(const std::string& parameter_file, std::int32_t inputs, Findings& findings) {
  std::filesystem::path path(parameter_file);
  std::string name = path.filename().string();
  if (!name.ends_with(test_suffix) || name.size() == test_suffix.size()) return;
  // "runs/iris_test.Par" leads to "runs/iris.qvdata". A name that is nothing but the suffix was
  // refused above, as it would leave no stem.
  path.replace_filename(name.substr(0, name.size() - test_suffix.size()) + ".qvdata");
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return;
  record_ = path.string();
  if (toolkit::is_fifo(record_)) {
    findings.note(record_, 0,
                  "stands beside " + visible(parameter_file) + ", but " + toolkit::fifo_left_unread +
                      ": the datasets are not compared with its training range");
    return;
  }
  toolkit::ReadRecord read = toolkit::read_import_record(record_);
  if (!read.record) {
    findings.note(record_, 0,
                  "stands beside " + visible(parameter_file) + ", but is not what qvdata import writes (" + read.error +
                      "): the datasets are not compared with its training range");
    return;
  }
  std::vector<const toolkit::ImportRecord::Column*> columns =
      read.record->with_role(toolkit::ImportRecord::Role::input);
  const std::size_t neurons = read.record->input_neurons();
  // The clamp keeps a negative count from turning into a huge unsigned number. Ranges go by
  // position, so a differing count would pair inputs with the wrong columns.
  if (neurons != static_cast<std::size_t>(std::max(inputs, 0))) {
    findings.note(record_, 0,
                  "stands beside " + visible(parameter_file) + ", but its input columns give " +
                      counted(neurons, "input") + ", and the network has " +
                      counted(static_cast<std::size_t>(std::max(inputs, 0)), "input") +
                      ": the datasets are not compared with its training range");
    return;
  }
  const toolkit::Scaling scaling(*read.record);
  // A text column's inputs are 0 or 1, never far outside.
  for (const toolkit::ImportRecord::Column* column : columns)
    if (column->text)
      ranges_.insert(ranges_.end(), column->neurons(), std::nullopt);
    else
      ranges_.emplace_back(std::pair(scaling.written(*column, column->low), scaling.written(*column, column->high)));
}

void TrainingRangeWatch::look(float value, std::size_t input, std::size_t row, std::size_t line) {
  if (input >= ranges_.size() || !ranges_[input]) return;
  // The ends are in scaled units, like the values compared with them.
  const auto [low, high] = *ranges_[input];
  // A column that never changed in training still has a unit of room.
  const double width = high > low ? high - low : std::max(std::fabs(high), 1.0);
  const double v = value;
  if (!(v < low - width || v > high + width)) return;
  // Later values are counted, but the details stay those of the first.
  if (count_++ > 0) return;
  value_ = value;
  input_ = input;
  row_ = row;
  line_ = line;
}

void TrainingRangeWatch::report(const std::string& file, Findings& findings) const {
  if (count_ == 0) return;
  // This entry holds a range, because look stores an input only after finding one for it.
  const auto [low, high] = *ranges_[input_];
  findings.warning(file, line_,
                   "input " + std::to_string(input_ + 1) + " of dataset " + std::to_string(row_) + " is " +
                       shortest(value_) + ", far outside the range " + shortest(low) + " to " + shortest(high) +
                       " of the training rows in " + visible(record_) +
                       ": the network learnt nothing there, so its outputs mean little; scale new rows by the "
                       "training rows' factors (qvdata import NEW.csv --scale-from " +
                       visible(record_) + ")");
  if (count_ > 1) findings.note(file, line_, "the same for " + counted(count_ - 1, "more input value"));
}

}  // namespace check
