#pragma once

#include <cstddef>

namespace network {

// The blocks of the weight file, in its order.
enum class WeightBlock { input_to_hidden, hidden_to_output, u1, u2 };

// The rows of the weight file, in its order: one per hidden neuron (the
// weights from every input into it), one per output neuron (the weights from
// every hidden neuron into it), then the u1 row and the u2 row. Each row is
// one list-directed write or one free-form read, so `transfer_row` gets it
// even when it is empty: a row of no values still takes its record.
// `begin_block` is called before the rows of each block.
template <class Weights, class BlockStart, class RowTransfer>
void for_each_weight_row(Weights& weights, BlockStart begin_block, RowTransfer transfer_row) {
  begin_block(WeightBlock::input_to_hidden);
  for (std::size_t k = 0; k < weights.hidden(); ++k) transfer_row(weights.hidden_row(k));
  begin_block(WeightBlock::hidden_to_output);
  for (std::size_t j = 0; j < weights.outputs(); ++j) transfer_row(weights.output_row(j));
  begin_block(WeightBlock::u1);
  transfer_row(weights.u1_row());
  begin_block(WeightBlock::u2);
  transfer_row(weights.u2_row());
}

template <class Weights, class RowTransfer>
void for_each_weight_row(Weights& weights, RowTransfer transfer_row) {
  for_each_weight_row(
      weights, [](WeightBlock) {}, transfer_row);
}

}  // namespace network
