#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "network/network_shape.h"
#include "network/shaped_table.h"

namespace network {

// The weights of a network, single precision, held in the rows of the
// weight file: one row per hidden neuron (the weights from every input into
// it), one row per output neuron (the weights from every hidden neuron into
// it), the u1 row and the u2 row. Every weight starts at zero.
class WeightSet {
 public:
  WeightSet() = default;
  explicit WeightSet(NetworkShape shape);

  // Floats the stores of `shape` need; no value when the count overflows.
  static std::optional<std::size_t> float_count(NetworkShape shape);

  // w(i,k), v(k,j), u1(k), u2(j), indices counting from 0.
  float& w(std::size_t i, std::size_t k) { return input_to_hidden_(k, i); }
  float w(std::size_t i, std::size_t k) const { return input_to_hidden_(k, i); }
  float& v(std::size_t k, std::size_t j) { return hidden_to_output_(j, k); }
  float v(std::size_t k, std::size_t j) const { return hidden_to_output_(j, k); }
  float& u1(std::size_t k) { return u1_(k); }
  float u1(std::size_t k) const { return u1_(k); }
  float& u2(std::size_t j) { return u2_(j); }
  float u2(std::size_t j) const { return u2_(j); }

  // The rows in the order of the weight file.
  std::span<float> hidden_row(std::size_t k) { return input_to_hidden_.row(k); }
  std::span<float> output_row(std::size_t j) { return hidden_to_output_.row(j); }
  std::span<float> u1_row() { return u1_.row(); }
  std::span<float> u2_row() { return u2_.row(); }
  std::span<const float> hidden_row(std::size_t k) const { return input_to_hidden_.row(k); }
  std::span<const float> output_row(std::size_t j) const { return hidden_to_output_.row(j); }
  std::span<const float> u1_row() const { return u1_.row(); }
  std::span<const float> u2_row() const { return u2_.row(); }

  std::size_t inputs() const { return input_to_hidden_.extent(1); }
  std::size_t hidden() const { return u1_.extent(0); }
  std::size_t outputs() const { return u2_.extent(0); }

  // The stores themselves: w one row per hidden neuron, v one row per output
  // neuron, as the weight file holds them.
  ShapedTable<2>& input_to_hidden() { return input_to_hidden_; }
  ShapedTable<2>& hidden_to_output() { return hidden_to_output_; }
  ShapedTable<1>& u1_weights() { return u1_; }
  ShapedTable<1>& u2_weights() { return u2_; }
  const ShapedTable<2>& input_to_hidden() const { return input_to_hidden_; }
  const ShapedTable<2>& hidden_to_output() const { return hidden_to_output_; }
  const ShapedTable<1>& u1_weights() const { return u1_; }
  const ShapedTable<1>& u2_weights() const { return u2_; }

 private:
  ShapedTable<2> input_to_hidden_;
  ShapedTable<2> hidden_to_output_;
  ShapedTable<1> u1_;
  ShapedTable<1> u2_;
};

}  // namespace network
