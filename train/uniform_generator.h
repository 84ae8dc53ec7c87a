#pragma once

#include <cstdint>

namespace train {

// The source of random initial weights: a 32-bit seed advanced by
// 69069 * seed + 1, modulo 2^32.
class UniformGenerator {
 public:
  // The seed every run starts its draws from.
  static constexpr std::uint32_t fixed_start_seed = 809985;

  explicit UniformGenerator(std::uint32_t seed = 0) : seed_(seed) {}

  // Advances the seed and returns its top 24 bits as k / 2^24: at least 0,
  // below 1, and exact in single precision.
  double draw() {
    seed_ = 69069u * seed_ + 1u;
    return static_cast<double>(seed_ >> 8) / 16777216.0;
  }

 private:
  std::uint32_t seed_;
};

// The generator with its seed set to the fixed start value, whatever the
// user answers afterwards.
inline UniformGenerator seed_generator() { return UniformGenerator(UniformGenerator::fixed_start_seed); }

}  // namespace train
