#pragma once

#include <cstdint>

#include "network/weight_set.h"
#include "train/uniform_generator.h"

namespace train {

// The RANDOMIZE question and the user's answer, one integer; a read that
// assigns nothing leaves the answer at 0.
std::int32_t ask_randomize_question();

// An answer of exactly 1 draws the weights at random; any other answer takes
// the weights stored in the weight file. Either way the report file gets the
// initial weights.
void initialise_weights(std::int32_t answer, UniformGenerator& generator, network::WeightSet& weights);

// Every weight from two draws, a sign and a magnitude, in the draw order:
// input-to-hidden (hidden neuron outermost), hidden-to-output (hidden neuron
// outermost as well), u1, u2.
void draw_random_weights(UniformGenerator& generator, network::WeightSet& weights);

}  // namespace train
