/*
 * Reads a weight file through the network's own row reads and tells the first place where it does
 * not fit a shape. fit_weight_file() connects the file and has a journal pass each read to
 * WeightFitCheck::take(), which compares it with the typed lines and keeps the first misfit.
 * finish() then looks for values left after the last read. Messages name a row by its place in the
 * order of reads, which row_name() finds by walking the same row order over RowNames.
 */
#include "toolkit/weight_fit.h"

#include <algorithm>

#include "network/weight_file.h"
#include "network/weight_file_rows.h"
#include "network/weight_set.h"
#include "record_io/checked_size.h"
#include "record_io/connection.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/shown_text.h"
#include "toolkit/text_scan.h"

namespace toolkit {
namespace {

using record_io::count_or_zero;
using record_io::ErrorNumber;

// The unit the rows are read on: the prediction program's weight unit. A
// failure's words are those of any unit.
constexpr int weight_unit = 2;

// One row of the weight file, as a message names it.
struct RowName {
  network::WeightBlock block = network::WeightBlock::u2;
  std::size_t neuron = 0;  // of a hidden or output row, from 1
  std::size_t values = 0;
};

// The rows of a shape's weight file, named instead of held, so that the
// weight file's own order tells which row each read is.
struct RowNames {
  network::NetworkShape shape;
  std::size_t hidden() const { return count_or_zero(shape.hidden); }
  std::size_t outputs() const { return count_or_zero(shape.outputs); }
  // Rows are indexed from 0 and named from 1. For a 3-2-1 shape each hidden row has 3 values, the
  // output row 2, the u1 row 2 and the u2 row 1.
  RowName hidden_row(std::size_t k) const {
    return {network::WeightBlock::input_to_hidden, k + 1, count_or_zero(shape.inputs)};
  }
  RowName output_row(std::size_t j) const { return {network::WeightBlock::hidden_to_output, j + 1, hidden()}; }
  RowName u1_row() const { return {network::WeightBlock::u1, 0, hidden()}; }
  RowName u2_row() const { return {network::WeightBlock::u2, 0, outputs()}; }
};

// Read `read` (from 0) of the weight file, with what it holds.
std::string row_name(std::size_t read, network::NetworkShape shape) {
  RowName row;
  std::size_t reads = 0;
  const RowNames rows{shape};
  // Visits every row and keeps the one whose turn equals `read`, so no second list of the order
  // has to be kept in step with the weight file's.
  network::for_each_weight_row(rows, [&](const RowName& each) {
    if (reads++ == read) row = each;
  });
  const std::string values = " (" + counted(row.values, "value") + ")";
  switch (row.block) {
    case network::WeightBlock::input_to_hidden:
      return "the row of hidden neuron " + std::to_string(row.neuron) + values;
    case network::WeightBlock::hidden_to_output:
      return "the row of output neuron " + std::to_string(row.neuron) + values;
    case network::WeightBlock::u1: return "the u1 row" + values;
    case network::WeightBlock::u2: return "the u2 row" + values;
  }
  return {};
}

// Leaves `failure` unset: fit_weight_file() fills it in once the reads are over.
WeightFit misfit(std::size_t line, std::string why, bool decimal_comma = false) {
  WeightFit fit;
  fit.fits = false;
  fit.line = line;
  fit.why = std::move(why);
  fit.decimal_comma = decimal_comma;
  return fit;
}

}  // namespace

std::string shape_counts(network::NetworkShape shape) {
  return std::to_string(shape.inputs) + "-" + std::to_string(shape.hidden) + "-" + std::to_string(shape.outputs);
}

std::string shape_text(network::NetworkShape shape) {
  // Negative counts are named as they stand in the short form, while count_or_zero() prepares the
  // ones passed to counted().
  return shape_counts(shape) + " (" + counted(count_or_zero(shape.inputs), "input") + ", " +
         std::to_string(shape.hidden) + " hidden, " + counted(count_or_zero(shape.outputs), "output") + ")";
}

void WeightFitCheck::take(const record_io::InspectedRead& read) {
  // Counts from 0, as row_name() expects, and goes on after a verdict, as does last_record_.
  const std::size_t index = reads_++;
  last_record_ = static_cast<std::size_t>(read.last_record);
  // The first misfit stands, since a row that went wrong can shift all the rows after it.
  if (decided_) return;
  const auto first = static_cast<std::size_t>(read.first_record);
  const auto last = static_cast<std::size_t>(read.last_record);
  // Looks for decimal commas before the read's own outcome: 0,5 is taken as two values, so the
  // read may well succeed, and the trouble would otherwise show only in a later row.
  for (std::size_t line = first; line <= last && lines_.move_to(line); ++line) {
    // The text is used only when the survey really stands on the line asked for.
    if (lines_.line() != line) continue;
    std::string_view word = decimal_comma_in(lines_.text());
    if (word.empty()) continue;
    fit_ = misfit(line,
                  "line " + std::to_string(line) + " has a decimal comma in " + echoed(word) +
                      ", which the read takes as two values",
                  true);
    decided_ = true;
    return;
  }
  if (read.failure && read.failure->number == ErrorNumber::end_of_file) {
    lines_.rest();
    fit_ = misfit(std::max<std::size_t>(lines_.line(), 1), "the file ends in " + row_name(index, shape_));
  } else if (read.failure) {
    std::string_view word;
    // Only a conversion error can have a number-like word as its cause. If none is found, `word`
    // stays empty and the message falls back to a value that is no number.
    if (read.failure->number == ErrorNumber::input_conversion_error && lines_.move_to(last) && lines_.line() == last)
      word = first_number_fault(lines_.text(), record_io::NumberItem::single);
    fit_ = misfit(
        last, row_name(index, shape_) + (word.empty() ? " holds a value that is no number"
                                                      : " holds " + echoed(word) + ", which " +
                                                            number_fault_words(word, record_io::NumberItem::single)));
  } else if (read.values_left > 0) {
    // The read succeeded but left values on its last line: with 3 inputs, a hidden row typed as "1
    // 2 3 4" leaves one. The next read would not take it up, so the row and the shape disagree.
    fit_ = misfit(last, row_name(index, shape_) + " ends inside line " + std::to_string(last) + ", which holds " +
                            counted(read.values_left, "more value"));
  } else {
    // The row fits; the check stays undecided for the next read.
    return;
  }
  decided_ = true;
}

WeightFit WeightFitCheck::finish() {
  // The survey is moved to the last line read before the rest is taken, so that values already
  // read are not counted as extra.
  LineSurvey::Rest rest = lines_.move_to(last_record_) ? lines_.rest() : LineSurvey::Rest{};
  // Extra values matter only when every read fitted and at least one took place; an earlier misfit
  // is kept.
  if (!decided_ && reads_ > 0 && rest.values > 0)
    fit_ = misfit(last_record_ + 1, counted(rest.values, "more value") + " follow the u2 row");
  return fit_;
}

WeightFit fit_weight_file(const std::string& file, network::NetworkShape shape, network::WeightSet* weights,
                          const std::function<void(std::size_t values)>& each_line) {
  LineSurvey lines(file);
  // Set before the check moves through any line, so that the callback misses none.
  if (each_line) lines.on_each_line(each_line);
  WeightFitCheck check(shape, lines);
  std::optional<network::WeightSet> own;
  // The reads need a place for their values: a caller without a set gets a local one, which lasts
  // until the return.
  network::WeightSet& read_into = weights ? *weights : own.emplace(shape);
  WeightFit fit;
  if (std::optional<record_io::StatementFailure> failure = record_io::connect_for_inspection(weight_unit, file)) {
    fit = misfit(0, "it cannot be read");
    fit.failure = failure;
    return fit;
  }
  {
    // The journal refers to `check`, so it must not outlive it. The block ends the journal before
    // the unit is disconnected and finish() is called.
    record_io::ReadJournal journal([&](const record_io::InspectedRead& read) { check.take(read); });
    fit.failure = record_io::run_inspected([&] { network::read_weight_rows(weight_unit, read_into); });
  }
  record_io::disconnect(weight_unit);
  WeightFit found = check.finish();
  // The check's result replaces `fit`, so the statement's failure has to be carried over by hand.
  found.failure = fit.failure;
  return found;
}

}  // namespace toolkit
