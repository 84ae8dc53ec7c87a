/*
 * Turns a start's number into a generator seed and that seed into a network's starting weights,
 * keeping no state between calls.
 */
#include "data/tune/start_weights.h"

#include "data/row_order.h"
#include "train/uniform_generator.h"
#include "train/weight_initialisation.h"

namespace data::tune {

std::uint32_t start_seed(std::size_t start) {
  if (start <= 1) return train::UniformGenerator::fixed_start_seed;
  SplitMix64 generator(train::UniformGenerator::fixed_start_seed);
  std::uint64_t draw = 0;
  // Start 2 takes the first draw and start 3 the second, so asking for more starts leaves the
  // earlier seeds as they were.
  for (std::size_t k = 1; k < start; ++k) draw = generator.next();
  return static_cast<std::uint32_t>(draw);
}

network::WeightSet drawn_start(network::NetworkShape shape, std::size_t start) {
  network::WeightSet weights(shape);
  train::UniformGenerator generator(start_seed(start));
  train::draw_random_weights(generator, weights);
  return weights;
}

}  // namespace data::tune
