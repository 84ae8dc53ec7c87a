#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/program_reads.h"
#include "check/raw_file.h"
#include "network/network_shape.h"

namespace qvcheck {

// Whether the rows of a weight file fit a shape, and where they first do not.
struct WeightFit {
  bool fits = true;
  std::size_t line = 0;
  std::string why;
  bool decimal_comma = false;  // then no shape is the point
};

// The rows fit when every row read ends at the end of a line, the file does
// not end before the last row, and no values follow it.
WeightFit weight_fit(const InspectedFile& inspected, const RawFile& raw, const std::vector<std::size_t>& line_values,
                     network::NetworkShape shape);

// The shapes (at least one neuron in each layer) whose rows the file's lines
// hold exactly, nearest to `wanted` first; at most `limit` of them.
std::vector<network::NetworkShape> shapes_that_fit(const std::vector<std::size_t>& line_values,
                                                   network::NetworkShape wanted, std::size_t limit);

// "2-3-3 (2 inputs, 3 hidden, 3 outputs)".
std::string shape_text(network::NetworkShape shape);

}  // namespace qvcheck
