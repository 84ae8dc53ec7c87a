#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "network/network_shape.h"

namespace train {

// The training patterns in file order: for each pattern the values of the
// input neurons, x(p,i), and the targets of the output neurons, t(p,j), as
// read. Indices count from 0; every value starts at zero.
class PatternSet {
 public:
  PatternSet() = default;
  PatternSet(std::int32_t patterns, network::NetworkShape shape);

  // Floats the stores need; no value when the count overflows.
  static std::optional<std::size_t> float_count(std::int32_t patterns, network::NetworkShape shape);

  std::size_t patterns() const { return patterns_; }
  std::size_t inputs() const { return inputs_; }
  std::size_t outputs() const { return outputs_; }

  std::span<float> inputs(std::size_t p) { return {inputs_store_.data() + p * inputs_, inputs_}; }
  std::span<const float> inputs(std::size_t p) const { return {inputs_store_.data() + p * inputs_, inputs_}; }
  std::span<float> targets(std::size_t p) { return {targets_store_.data() + p * outputs_, outputs_}; }
  std::span<const float> targets(std::size_t p) const { return {targets_store_.data() + p * outputs_, outputs_}; }
  float& x(std::size_t p, std::size_t i) { return inputs_store_[p * inputs_ + i]; }
  float x(std::size_t p, std::size_t i) const { return inputs_store_[p * inputs_ + i]; }
  float& t(std::size_t p, std::size_t j) { return targets_store_[p * outputs_ + j]; }
  float t(std::size_t p, std::size_t j) const { return targets_store_[p * outputs_ + j]; }

 private:
  std::size_t patterns_ = 0;
  std::size_t inputs_ = 0;
  std::size_t outputs_ = 0;
  std::vector<float> inputs_store_;
  std::vector<float> targets_store_;
};

}  // namespace train
