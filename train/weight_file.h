#pragma once

#include "network/weight_set.h"
#include "train/divergence.h"

namespace train {

// Quendar's weight file (unit 8) and the weight blocks of its report: the
// stored weights read, and the final weights written, each row also to the
// report under its block's heading.
//
// The four weight blocks to the report file, each its heading and its rows:
// input-to-hidden, hidden-to-output, u1, u2.
void write_weight_blocks(const network::WeightSet& weights);

// The four blocks read from the weight file, from its start, row by row;
// each row goes to the report file, under its block's heading, as it is read.
void read_weight_blocks(network::WeightSet& weights);

// The text the final blocks will follow, written before training begins.
void announce_final_weights();

// The final blocks to the report file and, from its start, the same rows to
// the weight file, which then holds them and nothing else. With
// `WeightFileUse::keep` the weight file is left as it was.
void write_final_weights(const network::WeightSet& weights, WeightFileUse weight_file);

}  // namespace train
