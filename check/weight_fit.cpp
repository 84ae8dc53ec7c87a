#include "check/weight_fit.h"

#include <algorithm>

#include "check/diagnostics.h"
#include "check/row_check.h"
#include "check/shown_text.h"
#include "check/text_scan.h"

namespace qvcheck {
namespace {

std::size_t count(std::int32_t n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// The rows in the order both programs read them, with what each holds.
std::string row_name(std::size_t read, network::NetworkShape shape) {
  const std::size_t hidden = count(shape.hidden);
  const std::size_t outputs = count(shape.outputs);
  if (read < hidden)
    return "the row of hidden neuron " + std::to_string(read + 1) + " (" + counted(count(shape.inputs), "value") + ")";
  if (read < hidden + outputs)
    return "the row of output neuron " + std::to_string(read - hidden + 1) + " (" + counted(hidden, "value") + ")";
  if (read == hidden + outputs) return "the u1 row (" + counted(hidden, "value") + ")";
  return "the u2 row (" + counted(outputs, "value") + ")";
}

std::vector<std::size_t> row_lengths(network::NetworkShape shape) {
  std::vector<std::size_t> rows(count(shape.hidden), count(shape.inputs));
  rows.insert(rows.end(), count(shape.outputs), count(shape.hidden));
  rows.push_back(count(shape.hidden));
  rows.push_back(count(shape.outputs));
  return rows;
}

// Whether reads of these row lengths, each starting on a new line and
// taking lines until it has its values, use up the lines exactly.
bool lines_hold_rows(const std::vector<std::size_t>& line_values, const std::vector<std::size_t>& rows) {
  std::size_t line = 0;
  for (std::size_t wanted : rows) {
    if (line >= line_values.size()) return false;
    std::size_t got = line_values[line++];
    while (got < wanted) {
      if (line >= line_values.size()) return false;
      got += line_values[line++];
    }
    if (got != wanted) return false;
  }
  for (; line < line_values.size(); ++line)
    if (line_values[line] != 0) return false;
  return true;
}

}  // namespace

std::string shape_text(network::NetworkShape shape) {
  return std::to_string(shape.inputs) + "-" + std::to_string(shape.hidden) + "-" + std::to_string(shape.outputs) +
         " (" + counted(count(shape.inputs), "input") + ", " + std::to_string(shape.hidden) + " hidden, " +
         counted(count(shape.outputs), "output") + ")";
}

WeightFit weight_fit(const InspectedFile& inspected, const RawFile& raw, const std::vector<std::size_t>& line_values,
                     network::NetworkShape shape) {
  WeightFit fit;
  for (std::size_t i = 0; i < inspected.reads.size(); ++i) {
    const record_io::InspectedRead& read = inspected.reads[i];
    for (auto line = static_cast<std::size_t>(read.first_record); line <= static_cast<std::size_t>(read.last_record);
         ++line) {
      std::string_view word = decimal_comma_in(raw.line(line));
      if (word.empty()) continue;
      return {false, line,
              "line " + std::to_string(line) + " has a decimal comma in " + echoed(word) +
                  ", which the read takes as two values",
              true};
    }
    if (read.failure && read.failure->number == 24) {
      fit = {false, std::max<std::size_t>(line_values.size(), 1), "the file ends in " + row_name(i, shape)};
      return fit;
    }
    if (read.failure) {
      fit = {false, static_cast<std::size_t>(read.last_record),
             row_name(i, shape) + " holds a value that is no number"};
      return fit;
    }
    if (read.values_left > 0) {
      const auto line = static_cast<std::size_t>(read.last_record);
      fit = {false, line,
             row_name(i, shape) + " ends inside line " + std::to_string(line) + ", which holds " +
                 counted(read.values_left, "more value")};
      return fit;
    }
  }
  if (!inspected.reads.empty()) {
    const auto last = static_cast<std::size_t>(inspected.reads.back().last_record);
    std::size_t extra = values_on_lines(line_values, last + 1, line_values.size());
    if (extra > 0) fit = {false, last + 1, counted(extra, "more value") + " follow the u2 row"};
  }
  return fit;
}

std::vector<network::NetworkShape> shapes_that_fit(const std::vector<std::size_t>& line_values,
                                                   network::NetworkShape wanted, std::size_t limit) {
  std::size_t total = 0;
  for (std::size_t n : line_values) total += n;
  // hidden * (inputs + 1) + outputs * (hidden + 1) values in all.
  std::vector<network::NetworkShape> fitting;
  for (std::size_t hidden = 1; hidden <= total; ++hidden) {
    for (std::size_t outputs = 1; outputs * (hidden + 1) + hidden * 2 <= total; ++outputs) {
      std::size_t rest = total - outputs * (hidden + 1);
      if (rest % hidden != 0 || rest / hidden < 2) continue;
      network::NetworkShape shape{static_cast<std::int32_t>(rest / hidden - 1), static_cast<std::int32_t>(hidden),
                                  static_cast<std::int32_t>(outputs)};
      if (lines_hold_rows(line_values, row_lengths(shape))) fitting.push_back(shape);
    }
  }
  auto distance = [&](network::NetworkShape s) {
    return (s.inputs != wanted.inputs) + (s.hidden != wanted.hidden) + (s.outputs != wanted.outputs);
  };
  std::stable_sort(fitting.begin(), fitting.end(),
                   [&](network::NetworkShape a, network::NetworkShape b) { return distance(a) < distance(b); });
  if (fitting.size() > limit) fitting.resize(limit);
  return fitting;
}

}  // namespace qvcheck
