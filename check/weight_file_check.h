#pragma once

#include <string>
#include <vector>

#include "network/network_shape.h"
#include "toolkit/weight_fit.h"

namespace check {

// A weight file checked against a shape: whether its rows fit it and, when
// they do not, the shapes they fit (at most three, nearest first), each
// read once more with the programs' own reads to be sure. No shape is
// searched for where a value is the point: a decimal comma, or a value that
// is no number or does not fit a single, which every shape would read.
struct WeightFileCheck {
  toolkit::WeightFit fit;
  bool searched = false;
  bool searched_all = true;  // false where the search stopped short
  std::vector<network::NetworkShape> fitting;
};
WeightFileCheck check_weight_file(const std::string& file, network::NetworkShape shape);

}  // namespace check
