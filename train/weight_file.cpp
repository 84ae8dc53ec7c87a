#include "train/weight_file.h"

#include <span>

#include "network/weight_file_rows.h"
#include "record_io/connection.h"
#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "train/training_units.h"

namespace train {
namespace {

using record_io::Format;

// The u2 heading follows the u1 row directly, without an empty record.
constexpr Format input_to_hidden_heading{R"((/,10X,"weights between input and hidden"))"};
constexpr Format hidden_to_output_heading{R"((/,10X,"weights between hidden and output"))"};
constexpr Format u1_heading{R"((/,10X,"weights for the bias neuron u1"))"};
constexpr Format u2_heading{R"((10X,"weights for the bias neuron u2"))"};

void write_heading(network::WeightBlock block) {
  using network::WeightBlock;
  switch (block) {
    case WeightBlock::input_to_hidden: return record_io::write_formatted(report_unit, input_to_hidden_heading);
    case WeightBlock::hidden_to_output: return record_io::write_formatted(report_unit, hidden_to_output_heading);
    case WeightBlock::u1: return record_io::write_formatted(report_unit, u1_heading);
    case WeightBlock::u2: return record_io::write_formatted(report_unit, u2_heading);
  }
}

// Every block in order, its heading to the report file and then each of its
// rows handed to `transfer_row`, in the row order of the weight file.
template <class Weights, class RowTransfer>
void for_each_block(Weights& weights, RowTransfer transfer_row) {
  network::for_each_weight_row(weights, write_heading, transfer_row);
}

}  // namespace

void write_weight_blocks(const network::WeightSet& weights) {
  for_each_block(weights, [](std::span<const float> row) { record_io::write_list(report_unit, {row}); });
}

void read_weight_blocks(network::WeightSet& weights) {
  for_each_block(weights, [](std::span<float> row) {
    record_io::read_free(weight_unit, {row});
    record_io::write_list(report_unit, {row});
  });
}

void announce_final_weights() { record_io::write_list(report_unit, {"Final weights are"}); }

void write_final_weights(const network::WeightSet& weights, WeightFileUse weight_file) {
  if (weight_file == WeightFileUse::keep) {
    write_weight_blocks(weights);
    return;
  }
  // Whatever the file held before, also the rows a stored-weights run read;
  // the old rows stay whole until the new u2 row is written.
  record_io::begin_replacement(weight_unit);
  for_each_block(weights, [](std::span<const float> row) {
    record_io::write_list(report_unit, {row});
    record_io::write_list(weight_unit, {row});
  });
  record_io::complete_replacement(weight_unit);
}

}  // namespace train
