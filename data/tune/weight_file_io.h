#pragma once

#include <optional>
#include <string>
#include <variant>

#include "network/network_shape.h"
#include "network/weight_set.h"

namespace data::tune {

// Weights in the weight file's layout, written and read by the programs'
// own list-directed write and free-form read, so that a file the search
// writes is what Quendar writes and a run that continues from it starts
// from exactly the values the search reads back.
//
// Writes `weights` as the new file `file` in the directory open on
// `directory`, which takes its name once whole: why it cannot, or nothing.
std::optional<std::string> write_weight_file(int directory, const std::string& file, const network::WeightSet& weights);

// Reads the weights of `shape` from the file `path` as Quendar and Vosmerk
// read a weight file: the weights, or why they cannot be read.
std::variant<network::WeightSet, std::string> read_weight_file(const std::string& path, network::NetworkShape shape);

}  // namespace data::tune
