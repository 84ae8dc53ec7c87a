#include "check/shape_search.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include "record_io/checked_size.h"

namespace check {
namespace {

using record_io::count_or_zero;

struct Shape {
  std::size_t inputs, hidden, outputs;
};

// The values of a shape's weight file: hidden(inputs + 1) in the hidden
// rows and the u1 row, outputs(hidden + 1) in the output rows and the u2 row.
std::size_t values_of(std::size_t inputs, std::size_t hidden, std::size_t outputs) {
  return hidden * (inputs + 1) + outputs * (hidden + 1);
}

// The count that gives a file of `total` values, when `values(count)` is the
// values with that count and the other two fixed: the values grow by the
// same step with each neuron of any one layer, so there is one such count
// or none (at least 1).
template <class Values>
std::optional<std::size_t> count_for(std::size_t total, Values values) {
  const std::size_t base = values(0);
  const std::size_t step = values(1) - base;
  if (step == 0 || total < base + step || (total - base) % step != 0) return std::nullopt;
  return (total - base) / step;
}

// The one shape of `total` values with two of its counts given, every count
// at least 1; nothing when there is none.
std::optional<Shape> with_inputs_for(std::size_t total, std::size_t hidden, std::size_t outputs) {
  std::optional<std::size_t> i = count_for(total, [&](std::size_t n) { return values_of(n, hidden, outputs); });
  if (!i || hidden == 0 || outputs == 0) return std::nullopt;
  return Shape{*i, hidden, outputs};
}
std::optional<Shape> with_hidden_for(std::size_t total, std::size_t inputs, std::size_t outputs) {
  std::optional<std::size_t> h = count_for(total, [&](std::size_t n) { return values_of(inputs, n, outputs); });
  if (!h || inputs == 0 || outputs == 0) return std::nullopt;
  return Shape{inputs, *h, outputs};
}
std::optional<Shape> with_outputs_for(std::size_t total, std::size_t inputs, std::size_t hidden) {
  std::optional<std::size_t> o = count_for(total, [&](std::size_t n) { return values_of(inputs, hidden, n); });
  if (!o || inputs == 0 || hidden == 0) return std::nullopt;
  return Shape{inputs, hidden, *o};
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

  void exactly_the_wanted_shape() {
    const Shape& w = wanted_;
    const bool whole =
        w.inputs >= 1 && w.hidden >= 1 && w.outputs >= 1 && values_of(w.inputs, w.hidden, w.outputs) == total_;
    if (whole && fits(w)) found_.push_back(w);
  }

  // One count differs: it follows from the other two.
  void two_counts_as_wanted() {
    const Shape& w = wanted_;
    std::vector<Shape> shapes;
    if (std::optional<Shape> s = with_inputs_for(total_, w.hidden, w.outputs); s && s->inputs != w.inputs)
      shapes.push_back(*s);
    if (std::optional<Shape> s = with_hidden_for(total_, w.inputs, w.outputs); s && s->hidden != w.hidden)
      shapes.push_back(*s);
    if (std::optional<Shape> s = with_outputs_for(total_, w.inputs, w.hidden); s && s->outputs != w.outputs)
      shapes.push_back(*s);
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
      for (std::size_t h = 1; values_of(w.inputs, h, 1) <= total_ && kept.size() < room() && !spent(); ++h)
        if (std::optional<Shape> s = with_outputs_for(total_, w.inputs, h);
            s && h != w.hidden && s->outputs != w.outputs)
          consider(kept, *s);
      fitting.insert(fitting.end(), kept.begin(), kept.end());
    }
    if (w.hidden >= 1) {
      std::vector<Shape> kept;
      for (std::size_t o = 1; values_of(1, w.hidden, o) <= total_ && kept.size() < room() && !spent(); ++o)
        if (std::optional<Shape> s = with_inputs_for(total_, w.hidden, o); s && s->inputs != w.inputs && o != w.outputs)
          consider(kept, *s);
      fitting.insert(fitting.end(), kept.begin(), kept.end());
    }
    if (w.outputs >= 1) {
      std::vector<Shape> kept;
      for (std::size_t h = 1; values_of(1, h, w.outputs) <= total_ && kept.size() < room() && !spent(); ++h)
        if (std::optional<Shape> s = with_inputs_for(total_, h, w.outputs); s && s->inputs != w.inputs && h != w.hidden)
          consider(kept, *s);
      fitting.insert(fitting.end(), kept.begin(), kept.end());
    }
    keep_first(std::move(fitting));
  }

  // No count as wanted: every hidden count, and the outputs congruent to
  // the total modulo it.
  void no_count_as_wanted() {
    const Shape& w = wanted_;
    for (std::size_t h = 1; values_of(1, h, 1) <= total_; ++h) {
      for (std::size_t o = total_ % h == 0 ? h : total_ % h; values_of(1, h, o) <= total_; o += h) {
        if (found_.size() >= limit_ || spent()) return;
        std::optional<Shape> s = with_inputs_for(total_, h, o);
        if (!s || s->inputs == w.inputs || h == w.hidden || o == w.outputs) continue;
        if (fits(*s)) found_.push_back(*s);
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

std::vector<network::NetworkShape> shapes_that_fit(const LineEnds& ends, network::NetworkShape wanted,
                                                   std::size_t limit, SearchWork* work) {
  SearchWork own;
  return ShapeSearch(ends, wanted, limit, work ? *work : own).run();
}

}  // namespace check
