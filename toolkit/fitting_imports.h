#pragma once

#include <string>
#include <vector>

#include "network/network_shape.h"

namespace toolkit {

// An import beside a weight file, by its record (NAME.qvdata), and the
// shape of its network.
struct FittingImport {
  std::string record;  // the file's name, without the directory
  network::NetworkShape shape;
};

// The imports in the weight file's directory whose network's shape, other
// than `shape`, the file's rows fit: every model of a directory trains into
// the one FinalWeights.dat, so the weights of one import's network may be
// found where another's were. In the order of their names.
std::vector<FittingImport> imports_the_rows_fit(const std::string& weight_file, network::NetworkShape shape);

// What a note says of them, or nothing when there are none: "its rows fit
// cancer.qvdata's 30-32-2: ...".
std::string fitting_imports_note(const std::vector<FittingImport>& imports);

}  // namespace toolkit
