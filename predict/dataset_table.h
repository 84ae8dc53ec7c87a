#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "record_io/fixed_text.h"

namespace predict {

// The label of a dataset, shown in every results row of that dataset.
using DatasetLabel = record_io::FixedText<10>;

// The datasets of a run: the input values of each dataset and its label,
// sized from the counts of the parameter file. Every value starts at zero
// and every label blank.
class DatasetTable {
 public:
  DatasetTable() = default;
  DatasetTable(std::int32_t dataset_count, std::int32_t input_count);

  // Bytes the table of these counts needs; no value when the count overflows.
  static std::optional<std::size_t> byte_count(std::int32_t dataset_count, std::int32_t input_count);

  std::size_t datasets() const { return labels_.size(); }
  // x(d,1) to x(d,NI) of dataset d, counting from 0.
  std::span<float> inputs(std::size_t d) { return {inputs_.data() + d * input_count_, input_count_}; }
  std::span<const float> inputs(std::size_t d) const { return {inputs_.data() + d * input_count_, input_count_}; }
  DatasetLabel& label(std::size_t d) { return labels_[d]; }
  const DatasetLabel& label(std::size_t d) const { return labels_[d]; }

 private:
  std::size_t input_count_ = 0;
  std::vector<float> inputs_;
  std::vector<DatasetLabel> labels_;
};

}  // namespace predict
