#pragma once

#include <cstdint>

namespace record_io {

// SplitMix64 (Steele, Lea and Flood, "Fast splittable pseudorandom number
// generators", 2014): the state goes up by 0x9E3779B97F4A7C15 for each
// draw, and the draw is the state mixed by two multiply-xorshift rounds. It
// is written out here, so that a seed gives the same draws on every machine
// and with every standard library.
class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
  }

  // A draw from 0 to bound - 1, each equally likely: draws at or above the
  // largest multiple of `bound` are thrown away and drawn again.
  std::uint64_t below(std::uint64_t bound) {
    // 2^64 mod bound draws at the top would make the low values likelier.
    const std::uint64_t rejected = (0 - bound) % bound;
    const std::uint64_t limit = 0 - rejected;  // the largest multiple of bound, mod 2^64
    for (;;) {
      std::uint64_t draw = next();
      if (rejected == 0 || draw < limit) return draw % bound;
    }
  }

 private:
  std::uint64_t state_;
};

}  // namespace record_io
