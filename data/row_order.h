#pragma once

#include <cstddef>
#include <vector>

#include "record_io/split_mix64.h"

namespace data {

// The draws of the row order: SplitMix64, written out once in record_io,
// so that a seed gives the same rows on every machine and with every
// standard library.
using SplitMix64 = record_io::SplitMix64;

// The Fisher-Yates shuffle: for i from the last place down to the second,
// the element at i changes places with the one at a draw below i + 1.
template <class T>
void shuffle(std::vector<T>& items, SplitMix64& generator) {
  for (std::size_t i = items.size(); i > 1; --i) {
    std::size_t j = static_cast<std::size_t>(generator.below(i));
    std::swap(items[i - 1], items[j]);
  }
}

}  // namespace data
