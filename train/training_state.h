#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "network/network_shape.h"

namespace quendar {

// What the training keeps of every pattern's latest presentation, and the
// sweep's error measure and counters. Indices count from 0: p pattern,
// k hidden neuron, j output neuron. The net inputs and the hidden error sums
// are working sums that live only while one neuron is computed.
class TrainingState {
 public:
  TrainingState() = default;
  TrainingState(std::int32_t patterns, network::NetworkShape shape);

  // Floats the stores need; no value when the count overflows.
  static std::optional<std::size_t> float_count(std::int32_t patterns, network::NetworkShape shape);

  // h(p,k): hidden outputs; o(p,j): outputs, kept for the table after training.
  std::span<float> hidden_outputs(std::size_t p) { return {h_.data() + p * hidden_, hidden_}; }
  std::span<float> outputs(std::size_t p) { return {o_.data() + p * outputs_, outputs_}; }
  float& h(std::size_t p, std::size_t k) { return h_[p * hidden_ + k]; }
  float h(std::size_t p, std::size_t k) const { return h_[p * hidden_ + k]; }
  float& o(std::size_t p, std::size_t j) { return o_[p * outputs_ + j]; }
  float o(std::size_t p, std::size_t j) const { return o_[p * outputs_ + j]; }
  // e(p,j): output errors; d2(p,j): output deltas; d1(p,k): hidden deltas.
  float& e(std::size_t p, std::size_t j) { return e_[p * outputs_ + j]; }
  float e(std::size_t p, std::size_t j) const { return e_[p * outputs_ + j]; }
  float& d2(std::size_t p, std::size_t j) { return d2_[p * outputs_ + j]; }
  float d2(std::size_t p, std::size_t j) const { return d2_[p * outputs_ + j]; }
  float& d1(std::size_t p, std::size_t k) { return d1_[p * hidden_ + k]; }
  float d1(std::size_t p, std::size_t k) const { return d1_[p * hidden_ + k]; }

  double sumerror = 0.0;
  // Sweeps begun.
  std::int32_t iteration_count = 0;
  // Sweeps since the last periodic error-log record.
  std::int32_t error_log_counter = 0;
  // Sweeps since the last console progress report.
  double progress_counter = 0.0;

 private:
  std::size_t hidden_ = 0;
  std::size_t outputs_ = 0;
  std::vector<float> h_;
  std::vector<float> o_;
  std::vector<float> e_;
  std::vector<float> d2_;
  std::vector<float> d1_;
};

// The change last applied to every weight when each pattern was presented,
// kept per pattern: the momentum of a change is the change made for the same
// pattern one sweep earlier. Indices count from 0: p pattern, i input neuron,
// k hidden neuron, j output neuron. Every change starts at zero.
class PreviousChanges {
 public:
  PreviousChanges() = default;
  PreviousChanges(std::int32_t patterns, network::NetworkShape shape);

  // Floats the stores need; no value when the count overflows.
  static std::optional<std::size_t> float_count(std::int32_t patterns, network::NetworkShape shape);

  float& dw(std::size_t p, std::size_t k, std::size_t i) {
    return dw_[(p * hidden_ + k) * inputs_ + i];
  }
  float dw(std::size_t p, std::size_t k, std::size_t i) const {
    return dw_[(p * hidden_ + k) * inputs_ + i];
  }
  float& dv(std::size_t p, std::size_t k, std::size_t j) {
    return dv_[(p * hidden_ + k) * outputs_ + j];
  }
  float dv(std::size_t p, std::size_t k, std::size_t j) const {
    return dv_[(p * hidden_ + k) * outputs_ + j];
  }
  float& du1(std::size_t p, std::size_t k) { return du1_[p * hidden_ + k]; }
  float du1(std::size_t p, std::size_t k) const { return du1_[p * hidden_ + k]; }
  float& du2(std::size_t p, std::size_t j) { return du2_[p * outputs_ + j]; }
  float du2(std::size_t p, std::size_t j) const { return du2_[p * outputs_ + j]; }

 private:
  std::size_t inputs_ = 0;
  std::size_t hidden_ = 0;
  std::size_t outputs_ = 0;
  std::vector<float> dw_;
  std::vector<float> dv_;
  std::vector<float> du1_;
  std::vector<float> du2_;
};

}  // namespace quendar
