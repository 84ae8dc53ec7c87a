#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "network/network_shape.h"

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
  float& w(std::size_t i, std::size_t k) { return input_to_hidden_[k * inputs_ + i]; }
  float w(std::size_t i, std::size_t k) const { return input_to_hidden_[k * inputs_ + i]; }
  float& v(std::size_t k, std::size_t j) { return hidden_to_output_[j * hidden_ + k]; }
  float v(std::size_t k, std::size_t j) const { return hidden_to_output_[j * hidden_ + k]; }
  float& u1(std::size_t k) { return u1_[k]; }
  float u1(std::size_t k) const { return u1_[k]; }
  float& u2(std::size_t j) { return u2_[j]; }
  float u2(std::size_t j) const { return u2_[j]; }

  // The rows in the order of the weight file.
  std::span<float> hidden_row(std::size_t k) { return {input_to_hidden_.data() + k * inputs_, inputs_}; }
  std::span<float> output_row(std::size_t j) { return {hidden_to_output_.data() + j * hidden_, hidden_}; }
  std::span<float> u1_row() { return u1_; }
  std::span<float> u2_row() { return u2_; }
  std::span<const float> hidden_row(std::size_t k) const {
    return {input_to_hidden_.data() + k * inputs_, inputs_};
  }
  std::span<const float> output_row(std::size_t j) const {
    return {hidden_to_output_.data() + j * hidden_, hidden_};
  }
  std::span<const float> u1_row() const { return u1_; }
  std::span<const float> u2_row() const { return u2_; }

  std::size_t inputs() const { return inputs_; }
  std::size_t hidden() const { return hidden_; }
  std::size_t outputs() const { return outputs_; }

 private:
  std::size_t inputs_ = 0;
  std::size_t hidden_ = 0;
  std::size_t outputs_ = 0;
  std::vector<float> input_to_hidden_;
  std::vector<float> hidden_to_output_;
  std::vector<float> u1_;
  std::vector<float> u2_;
};

}  // namespace network
