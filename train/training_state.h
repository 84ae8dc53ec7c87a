#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "network/network_shape.h"
#include "network/shaped_table.h"

namespace train {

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
  std::span<float> hidden_outputs(std::size_t p) { return h_.row(p); }
  std::span<float> outputs(std::size_t p) { return o_.row(p); }
  float& h(std::size_t p, std::size_t k) { return h_(p, k); }
  float h(std::size_t p, std::size_t k) const { return h_(p, k); }
  float& o(std::size_t p, std::size_t j) { return o_(p, j); }
  float o(std::size_t p, std::size_t j) const { return o_(p, j); }
  // e(p,j): output errors; d2(p,j): output deltas; d1(p,k): hidden deltas.
  float& e(std::size_t p, std::size_t j) { return e_(p, j); }
  float e(std::size_t p, std::size_t j) const { return e_(p, j); }
  float& d2(std::size_t p, std::size_t j) { return d2_(p, j); }
  float d2(std::size_t p, std::size_t j) const { return d2_(p, j); }
  float& d1(std::size_t p, std::size_t k) { return d1_(p, k); }
  float d1(std::size_t p, std::size_t k) const { return d1_(p, k); }

  // The stores themselves, one row per pattern.
  network::ShapedTable<2>& h_store() { return h_; }
  network::ShapedTable<2>& o_store() { return o_; }
  network::ShapedTable<2>& e_store() { return e_; }
  network::ShapedTable<2>& d2_store() { return d2_; }
  network::ShapedTable<2>& d1_store() { return d1_; }

  double sumerror = 0.0;
  // Sweeps begun.
  std::int32_t iteration_count = 0;
  // Sweeps since the last periodic error-log record.
  std::int32_t error_log_counter = 0;
  // Sweeps since the last console progress report.
  double progress_counter = 0.0;

 private:
  network::ShapedTable<2> h_;
  network::ShapedTable<2> o_;
  network::ShapedTable<2> e_;
  network::ShapedTable<2> d2_;
  network::ShapedTable<2> d1_;
};

// The change last applied to every weight when each pattern was presented,
// kept per pattern: the momentum of a change is the change made for the same
// pattern one sweep earlier. Indices count from 0: p pattern, i input neuron,
// k hidden neuron, j output neuron. Every change starts at zero.
//
// Each pattern's changes lie in the order of the weights they change: dw one
// row per hidden neuron (k, then i), dv one row per output neuron (j, then
// k), so that a weight row and its changes are walked side by side.
class PreviousChanges {
 public:
  PreviousChanges() = default;
  PreviousChanges(std::int32_t patterns, network::NetworkShape shape);

  // Floats the stores need; no value when the count overflows.
  static std::optional<std::size_t> float_count(std::int32_t patterns, network::NetworkShape shape);

  float& dw(std::size_t p, std::size_t k, std::size_t i) { return dw_(p, k, i); }
  float dw(std::size_t p, std::size_t k, std::size_t i) const { return dw_(p, k, i); }
  float& dv(std::size_t p, std::size_t k, std::size_t j) { return dv_(p, j, k); }
  float dv(std::size_t p, std::size_t k, std::size_t j) const { return dv_(p, j, k); }
  float& du1(std::size_t p, std::size_t k) { return du1_(p, k); }
  float du1(std::size_t p, std::size_t k) const { return du1_(p, k); }
  float& du2(std::size_t p, std::size_t j) { return du2_(p, j); }
  float du2(std::size_t p, std::size_t j) const { return du2_(p, j); }

  // The stores themselves.
  network::ShapedTable<3>& dw_store() { return dw_; }
  network::ShapedTable<3>& dv_store() { return dv_; }
  network::ShapedTable<2>& du1_store() { return du1_; }
  network::ShapedTable<2>& du2_store() { return du2_; }

 private:
  network::ShapedTable<3> dw_;
  network::ShapedTable<3> dv_;
  network::ShapedTable<2> du1_;
  network::ShapedTable<2> du2_;
};

}  // namespace train
