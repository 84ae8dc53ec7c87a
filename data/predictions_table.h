#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/predictions.h"

namespace data {

// A column of the table of predictions and what it is, for telling a clash
// of names: "the rows' identifier", "the output of the class 'row'".
struct PredictionColumn {
  std::string name;
  std::string what;
};

// The first two columns of the same name, as a message tells them; nothing
// when every name is its own.
std::optional<std::string> name_clash(const std::vector<PredictionColumn>& columns);

// One line of the table, with its line end: CSV, a field in double quotes
// where it holds a comma, a double quote, a line end or blanks at an end
// (its double quotes doubled), or tab-separated fields as toolkit's tsv
// lines write them.
std::string prediction_line(const std::vector<std::string>& fields, PredictionFormat format);

}  // namespace data
