#include "check/weight_fit.h"

#include <algorithm>
#include <tuple>

#include "check/program_reads.h"
#include "check/text_scan.h"
#include "network/weight_file_rows.h"
#include "network/weight_set.h"
#include "record_io/checked_size.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/shown_text.h"

namespace check {

using toolkit::counted;
using toolkit::echoed;

namespace {

using record_io::count_or_zero;
using record_io::ErrorNumber;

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

WeightFit misfit(std::size_t line, std::string why, bool decimal_comma = false) {
  WeightFit fit;
  fit.fits = false;
  fit.line = line;
  fit.why = std::move(why);
  fit.decimal_comma = decimal_comma;
  return fit;
}

// The search, in the order of its answer: first the shapes that differ from
// the wanted one in the fewest counts, and among those the fewer hidden
// neurons, then the fewer outputs, first. A shape fits when its
// hidden(inputs + 1) + outputs(hidden + 1) values are the file's total and
// each of its rows ends where a line does: the hidden rows after inputs,
// 2 inputs, ... values, the output rows and the u1 row after
// hidden(inputs + 1), hidden(inputs + 2), ... values. So for each hidden count
// only the outputs congruent to the total modulo it can fit, and the
// candidates number about as many as the values; each is tried first at the
// five places where its blocks begin and end.
class ShapeSearch {
 public:
  ShapeSearch(const LineEnds& ends, network::NetworkShape wanted, std::size_t limit, SearchWork& work)
      : ends_(ends),
        total_(ends.total()),
        wanted_{count_or_zero(wanted.inputs), count_or_zero(wanted.hidden), count_or_zero(wanted.outputs)},
        limit_(limit),
        work_(work),
        // A few looks for each value of the file, whatever the file.
        most_looks_(32 * ends.total() + 65536) {}

  std::vector<network::NetworkShape> run() {
    if (total_ == 0 || limit_ == 0 || ends_.too_many()) return {};
    exactly_the_wanted_shape();
    if (found_.size() < limit_) two_counts_as_wanted();
    if (found_.size() < limit_) one_count_as_wanted();
    if (found_.size() < limit_) no_count_as_wanted();
    std::vector<network::NetworkShape> shapes;
    for (const Shape& s : found_)
      shapes.push_back({static_cast<std::int32_t>(s.inputs), static_cast<std::int32_t>(s.hidden),
                        static_cast<std::int32_t>(s.outputs)});
    return shapes;
  }

 private:
  struct Shape {
    std::size_t inputs, hidden, outputs;
  };
  static bool before(const Shape& a, const Shape& b) {
    return std::tie(a.hidden, a.outputs) < std::tie(b.hidden, b.outputs);
  }

  bool spent() const { return work_.cut_short; }

  bool line_ends_at(std::size_t position) {
    if (++work_.row_ends_looked_at > most_looks_) work_.cut_short = true;
    return ends_.at(position);
  }

  // Whether the first `hidden` rows of `inputs` values each end at lines:
  // how far that holds is kept for the input count last asked about (the
  // shapes of one input count come in a row), and looked at further only
  // when a shape asks for more rows.
  bool hidden_rows_fit(std::size_t inputs, std::size_t hidden) {
    if (reach_.inputs != inputs) reach_ = Reach{inputs};
    Reach& reach = reach_;
    while (reach.rows < hidden && !reach.ended && !spent()) {
      if (line_ends_at((reach.rows + 1) * inputs))
        ++reach.rows;
      else
        reach.ended = true;
    }
    return reach.rows >= hidden;
  }

  bool fits(const Shape& s) {
    ++work_.shapes_tried;
    const std::size_t i = s.inputs, h = s.hidden, o = s.outputs;
    if (!line_ends_at(i) || !line_ends_at(h * i) || !line_ends_at(h * (i + 1)) || !line_ends_at(total_ - o) ||
        !line_ends_at(total_ - o - h))
      return false;
    if (!hidden_rows_fit(i, h)) return false;
    for (std::size_t j = 2; j <= o; ++j)
      if (!line_ends_at(h * (i + j))) return false;
    return !spent();
  }

  // Tries the shapes in order and keeps those that fit, up to `room`.
  void try_in_order(const std::vector<Shape>& shapes, std::size_t room, std::vector<Shape>& kept) {
    for (const Shape& s : shapes) {
      if (kept.size() >= room || spent()) return;
      if (fits(s)) kept.push_back(s);
    }
  }

  std::size_t room() const { return limit_ - found_.size(); }

  void keep_first(std::vector<Shape> fitting) {
    std::stable_sort(fitting.begin(), fitting.end(), before);
    for (const Shape& s : fitting)
      if (found_.size() < limit_) found_.push_back(s);
  }

  bool valid(std::size_t inputs, std::size_t hidden, std::size_t outputs) const {
    return inputs >= 1 && hidden >= 1 && outputs >= 1 && hidden * (inputs + 1) + outputs * (hidden + 1) == total_;
  }

  void exactly_the_wanted_shape() {
    const Shape& w = wanted_;
    if (valid(w.inputs, w.hidden, w.outputs) && fits(w)) found_.push_back(w);
  }

  // One count differs: it follows from the other two.
  void two_counts_as_wanted() {
    const Shape& w = wanted_;
    std::vector<Shape> shapes;
    if (w.hidden >= 1 && w.outputs >= 1 && total_ > w.outputs * (w.hidden + 1)) {
      std::size_t rest = total_ - w.outputs * (w.hidden + 1);
      if (rest % w.hidden == 0 && rest / w.hidden >= 2 && rest / w.hidden - 1 != w.inputs)
        shapes.push_back({rest / w.hidden - 1, w.hidden, w.outputs});
    }
    if (w.inputs >= 1 && w.outputs >= 1 && total_ > w.outputs) {
      std::size_t rest = total_ - w.outputs;
      std::size_t per_hidden = w.inputs + 1 + w.outputs;
      if (rest % per_hidden == 0 && rest / per_hidden != w.hidden)
        shapes.push_back({w.inputs, rest / per_hidden, w.outputs});
    }
    if (w.inputs >= 1 && w.hidden >= 1 && total_ > w.hidden * (w.inputs + 1)) {
      std::size_t rest = total_ - w.hidden * (w.inputs + 1);
      if (rest % (w.hidden + 1) == 0 && rest / (w.hidden + 1) != w.outputs)
        shapes.push_back({w.inputs, w.hidden, rest / (w.hidden + 1)});
    }
    std::stable_sort(shapes.begin(), shapes.end(), before);
    std::vector<Shape> fitting;
    try_in_order(shapes, room(), fitting);
    keep_first(fitting);
  }

  // One count as wanted: for each value of a second count the third
  // follows. Each family is tried in order, up to the room left, and the
  // first of all three together are kept.
  void one_count_as_wanted() {
    const Shape& w = wanted_;
    std::vector<Shape> fitting;
    auto consider = [&](std::vector<Shape>& kept, const Shape& s) {
      if (kept.size() < room() && !spent() && fits(s)) kept.push_back(s);
    };
    if (w.inputs >= 1) {
      std::vector<Shape> kept;
      for (std::size_t h = 1; h * (w.inputs + 1) + h + 1 <= total_ && kept.size() < room() && !spent(); ++h) {
        std::size_t rest = total_ - h * (w.inputs + 1);
        if (rest % (h + 1) != 0) continue;
        std::size_t o = rest / (h + 1);
        if (h != w.hidden && o != w.outputs) consider(kept, {w.inputs, h, o});
      }
      fitting.insert(fitting.end(), kept.begin(), kept.end());
    }
    if (w.hidden >= 1) {
      std::vector<Shape> kept;
      for (std::size_t o = 1; o * (w.hidden + 1) + 2 * w.hidden <= total_ && kept.size() < room() && !spent(); ++o) {
        std::size_t rest = total_ - o * (w.hidden + 1);
        if (rest % w.hidden != 0) continue;
        std::size_t i = rest / w.hidden - 1;
        if (i != w.inputs && o != w.outputs) consider(kept, {i, w.hidden, o});
      }
      fitting.insert(fitting.end(), kept.begin(), kept.end());
    }
    if (w.outputs >= 1 && total_ > w.outputs) {
      std::vector<Shape> kept;
      const std::size_t rest = total_ - w.outputs;  // hidden(inputs + 1 + outputs)
      for (std::size_t h = 1; h * (w.outputs + 2) <= rest && kept.size() < room() && !spent(); ++h) {
        if (rest % h != 0) continue;
        std::size_t i = rest / h - 1 - w.outputs;
        if (i != w.inputs && h != w.hidden) consider(kept, {i, h, w.outputs});
      }
      fitting.insert(fitting.end(), kept.begin(), kept.end());
    }
    keep_first(std::move(fitting));
  }

  // No count as wanted: every hidden count, and the outputs congruent to
  // the total modulo it.
  void no_count_as_wanted() {
    const Shape& w = wanted_;
    for (std::size_t h = 1; 3 * h + 1 <= total_; ++h) {
      for (std::size_t o = total_ % h == 0 ? h : total_ % h; o * (h + 1) + 2 * h <= total_; o += h) {
        if (found_.size() >= limit_ || spent()) return;
        std::size_t i = (total_ - o * (h + 1)) / h - 1;
        if (i == w.inputs || h == w.hidden || o == w.outputs) continue;
        if (fits({i, h, o})) found_.push_back({i, h, o});
      }
    }
  }

  struct Reach {
    std::size_t inputs = 0;
    std::size_t rows = 0;  // rows known to end at lines
    bool ended = false;    // the next one does not
  };

  const LineEnds& ends_;
  const std::size_t total_;
  const Shape wanted_;
  const std::size_t limit_;
  SearchWork& work_;
  const std::size_t most_looks_;
  Reach reach_;
  std::vector<Shape> found_;
};

}  // namespace

void LineEnds::add_line(std::size_t values) {
  if (too_many_) return;
  total_ += values;
  if (total_ > most_values_searched) {
    too_many_ = true;
    bits_ = {};
    return;
  }
  if (total_ / 64 >= bits_.size()) bits_.resize(total_ / 64 + 1, 0);
  bits_[total_ / 64] |= std::uint64_t{1} << (total_ % 64);
}

std::string shape_text(network::NetworkShape shape) {
  return std::to_string(shape.inputs) + "-" + std::to_string(shape.hidden) + "-" + std::to_string(shape.outputs) +
         " (" + counted(count_or_zero(shape.inputs), "input") + ", " + std::to_string(shape.hidden) + " hidden, " +
         counted(count_or_zero(shape.outputs), "output") + ")";
}

void WeightFitCheck::take(const record_io::InspectedRead& read) {
  const std::size_t index = reads_++;
  last_record_ = static_cast<std::size_t>(read.last_record);
  if (decided_) return;
  const auto first = static_cast<std::size_t>(read.first_record);
  const auto last = static_cast<std::size_t>(read.last_record);
  for (std::size_t line = first; line <= last && lines_.move_to(line); ++line) {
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
    if (read.failure->number == ErrorNumber::input_conversion_error && lines_.move_to(last) && lines_.line() == last)
      word = first_number_fault(lines_.text(), record_io::NumberItem::single);
    fit_ = misfit(
        last, row_name(index, shape_) + (word.empty() ? " holds a value that is no number"
                                                      : " holds " + echoed(word) + ", which " +
                                                            number_fault_words(word, record_io::NumberItem::single)));
  } else if (read.values_left > 0) {
    fit_ = misfit(last, row_name(index, shape_) + " ends inside line " + std::to_string(last) + ", which holds " +
                            counted(read.values_left, "more value"));
  } else {
    return;
  }
  decided_ = true;
}

WeightFit WeightFitCheck::finish() {
  LineSurvey::Rest rest = lines_.move_to(last_record_) ? lines_.rest() : LineSurvey::Rest{};
  if (!decided_ && reads_ > 0 && rest.values > 0)
    fit_ = misfit(last_record_ + 1, counted(rest.values, "more value") + " follow the u2 row");
  return fit_;
}

WeightFit fit_weight_file(const std::string& file, network::NetworkShape shape, LineEnds* ends) {
  LineSurvey lines(file);
  if (ends) lines.on_each_line([ends](std::size_t values) { ends->add_line(values); });
  WeightFitCheck check(shape, lines);
  network::WeightSet weights(shape);
  InspectedFile inspected =
      read_weight_file(file, weights, [&](const record_io::InspectedRead& read) { check.take(read); });
  WeightFit fit = check.finish();
  fit.failure = inspected.failure;
  return fit;
}

std::vector<network::NetworkShape> shapes_that_fit(const LineEnds& ends, network::NetworkShape wanted,
                                                   std::size_t limit, SearchWork* work) {
  SearchWork own;
  return ShapeSearch(ends, wanted, limit, work ? *work : own).run();
}

WeightFileCheck check_weight_file(const std::string& file, network::NetworkShape shape) {
  WeightFileCheck check;
  LineEnds ends;
  check.fit = fit_weight_file(file, shape, &ends);
  const bool value_is_the_point =
      check.fit.decimal_comma || (check.fit.failure && check.fit.failure->number != ErrorNumber::end_of_file);
  if (check.fit.fits || value_is_the_point) return check;
  check.searched = true;
  SearchWork work;
  for (network::NetworkShape other : shapes_that_fit(ends, shape, 3, &work))
    if (fit_weight_file(file, other).fits) check.fitting.push_back(other);
  check.searched_all = !work.cut_short && !ends.too_many();
  return check;
}

}  // namespace check
