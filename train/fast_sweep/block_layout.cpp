/*
 * Copies a table between its usual layout and blocks. part_of sets each block's bounds, by_tiles
 * visits every value once and works out its index in both layouts, and the two directions differ
 * only in which side they assign, so the two arrays must not overlap.
 */
#include "train/fast_sweep/block_layout.h"

namespace train::fast_sweep {
namespace {

// Both directions go by tiles of 32 by 32 values, so that the lines a tile
// reads and writes stay in the first-level cache however far apart the rows
// of the other layout lie.
constexpr std::size_t tile = 32;

template <typename Move>
void by_tiles(TableLayout table, Blocking blocking, Move move) {
  for (std::size_t part = 0; part < blocking.parts; ++part) {
    const Range block = part_of(table.hidden, blocking.unit, blocking.parts, part);
    const std::size_t n = block.end - block.begin;
    for (std::size_t m0 = 0; m0 < table.others; m0 += tile)
      for (std::size_t k0 = 0; k0 < n; k0 += tile)
        for (std::size_t m = m0; m < m0 + tile && m < table.others; ++m)
          for (std::size_t k = k0; k < k0 + tile && k < n; ++k)
            move(block.begin * table.others + m * n + k, (block.begin + k) * table.k_step + m * table.m_step);
  }
}

}  // namespace

Range part_of(std::size_t n, std::size_t unit, std::size_t parts, std::size_t part) {
  const std::size_t units = (n + unit - 1) / unit;
  const std::size_t each = units / parts, extra = units % parts;
  // For n = 70, unit = 16, parts = 3 there are 5 units, dealt 2, 2, 1: [0, 32), [32, 64), [64,
  // 70), the last end cut from 80 to n. Parts beyond the units come out empty, at [n, n).
  const std::size_t first = part * each + (part < extra ? part : extra);
  const std::size_t last = first + each + (part < extra ? 1 : 0);
  return {first * unit < n ? first * unit : n, last * unit < n ? last * unit : n};
}

void to_blocks(const float* usual, float* blocks, TableLayout table, Blocking blocking) {
  by_tiles(table, blocking, [&](std::size_t at_block, std::size_t at_usual) { blocks[at_block] = usual[at_usual]; });
}

void from_blocks(const float* blocks, float* usual, TableLayout table, Blocking blocking) {
  by_tiles(table, blocking, [&](std::size_t at_block, std::size_t at_usual) { usual[at_usual] = blocks[at_block]; });
}

void reblock(float* blocks, float* usual, TableLayout table, Blocking from, Blocking to) {
  // The usual layout must be complete before the blocks are overwritten, since a value's new place
  // may still hold another value.
  from_blocks(blocks, usual, table, from);
  to_blocks(usual, blocks, table, to);
}

}  // namespace train::fast_sweep
