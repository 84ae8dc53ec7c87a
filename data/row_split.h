#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace data {

// Which rows train and which test: indices into the table's rows.
struct RowSplit {
  std::vector<std::size_t> training;  // in the order the pattern file gets them
  std::vector<std::size_t> test;      // in the table's order
};

// Holds out round(fraction * n) rows of each group of n rows (each class;
// one group when there are no classes), at most n - 1, so that every group
// keeps a training row. The rows are shuffled with SplitMix64 from `seed`;
// each group's first rows in that order are held out, and the training rows
// keep that order. `group` gives each row's group, counting from 0.
RowSplit split_rows(const std::vector<std::size_t>& group, std::size_t groups, double fraction, std::uint64_t seed);

// Every row trains: in the table's order, or shuffled with SplitMix64 from
// `seed`.
std::vector<std::size_t> training_order(std::size_t rows, std::optional<std::uint64_t> seed);

}  // namespace data
