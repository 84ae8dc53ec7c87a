#include "data/row_order.h"

namespace data {

std::uint64_t SplitMix64::next() {
  std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
  return z ^ (z >> 31);
}

std::uint64_t SplitMix64::below(std::uint64_t bound) {
  // 2^64 mod bound draws at the top would make the low values likelier.
  const std::uint64_t rejected = (0 - bound) % bound;
  const std::uint64_t limit = 0 - rejected;  // the largest multiple of bound, mod 2^64
  for (;;) {
    std::uint64_t draw = next();
    if (rejected == 0 || draw < limit) return draw % bound;
  }
}

}  // namespace data
