#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "network/network_shape.h"

// The search for the shapes whose weight files a file's lines could be:
// where a shape's rows would end, against where the lines end.
namespace check {

// Where the lines of a file end, counted in values from its start: the
// places where a row read can end. Beyond most_values_searched values the
// file is no weight file that a search looks at.
class LineEnds {
 public:
  void add_line(std::size_t values);
  std::size_t total() const { return total_; }
  bool too_many() const { return too_many_; }
  // Whether a line ends after `position` values (0 < position <= total).
  bool at(std::size_t position) const { return (bits_[position / 64] >> (position % 64)) & 1; }

 private:
  std::vector<std::uint64_t> bits_;
  std::size_t total_ = 0;
  bool too_many_ = false;
};

inline constexpr std::size_t most_values_searched = 50'000'000;

// The work of a search for the shapes that fit: the shapes tried, and the
// places looked at where a row would end.
struct SearchWork {
  std::size_t shapes_tried = 0;
  std::size_t row_ends_looked_at = 0;
  bool cut_short = false;  // stopped at its bound of work before the end
};

// The shapes (at least one neuron in each layer) whose rows the file's lines
// hold exactly, nearest to `wanted` first (the fewest counts that differ,
// then fewer hidden, then fewer outputs); at most `limit` of them. Its work
// grows with the number of values, and is bounded by a few times it.
std::vector<network::NetworkShape> shapes_that_fit(const LineEnds& ends, network::NetworkShape wanted,
                                                   std::size_t limit, SearchWork* work = nullptr);

}  // namespace check
