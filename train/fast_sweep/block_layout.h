#pragma once

#include <cstddef>

namespace train::fast_sweep {

// Neurons [begin, end) of a layer.
struct Range {
  std::size_t begin;
  std::size_t end;
};

// Part `part` of `parts` of n neurons, in whole units of `unit` neurons: the
// units dealt out evenly, the first parts taking one more where they do not
// divide, so that every part has neurons while there are units enough.
Range part_of(std::size_t n, std::size_t unit, std::size_t parts, std::size_t part);

// How a table of the hidden layer lies in blocks: `parts` parts of the
// hidden neurons in units of `unit` (part_of), each part one block.
struct Blocking {
  std::size_t unit;
  std::size_t parts;
};

// A table of a value for each hidden neuron k and each m of `others` (the
// inputs, or the output neurons): in its usual layout at k * k_step +
// m * m_step; in blocks, the block of hidden neurons [b, e) from b * others
// on, one row per m of e - b values.
struct TableLayout {
  std::size_t hidden;
  std::size_t others;
  std::size_t k_step;
  std::size_t m_step;
};

// The table from its usual layout into blocks, and back.
void to_blocks(const float* usual, float* blocks, TableLayout table, Blocking blocking);
void from_blocks(const float* blocks, float* usual, TableLayout table, Blocking blocking);

// A table from one blocking into another, through `usual`, which is left
// holding the table in its usual layout.
void reblock(float* blocks, float* usual, TableLayout table, Blocking from, Blocking to);

}  // namespace train::fast_sweep
