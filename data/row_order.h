#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace data {

// SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", 2014): the state goes up by 0x9E3779B97F4A7C15 for each
// draw, and the draw is the state mixed by two multiply-xorshift rounds. It
// is written out here, so that a seed gives the same rows on every machine
// and with every standard library.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next();
  // A draw from 0 to bound - 1, each equally likely: draws at or above the
  // largest multiple of `bound` are thrown away and drawn again.
  std::uint64_t below(std::uint64_t bound);

 private:
  std::uint64_t state_;
};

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
