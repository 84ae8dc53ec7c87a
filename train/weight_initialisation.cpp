/*
 * Gives the weights their starting values and writes them to the report. The console answer picks
 * the path: one draws every weight from the generator, the other reads them from the weight file
 * and leaves the generator untouched.
 */
#include "train/weight_initialisation.h"

#include "record_io/format.h"
#include "record_io/formatted_write.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "train/training_units.h"
#include "train/weight_file.h"

namespace train {
namespace {

constexpr record_io::Format randomize_question{
    R"((/,2X,"Do you want to RANDOMIZE the WEIGHTS?",/,2X,"If you are running the program for the FIRST TIME , then Enter 1 now.",/,2X,"If you are running for increased Tolerance with the same data",/,2X,"then Enter any number other than 1 (one), say 2",/))"};

// Any other answer, 0 and negative numbers included, selects the stored weights.
constexpr std::int32_t draw_at_random = 1;

// The first draw chooses the sign, negative in its first and third quarters;
// the second is the magnitude. Single precision holds the weight exactly.
float random_weight(UniformGenerator& generator) {
  // Two separate statements fix which draw is the sign and which the magnitude; calls placed
  // together as function arguments would have no fixed order.
  double r1 = generator.draw();
  double r2 = generator.draw();
  // With r1 = 0.6 and r2 = 0.3 the third test holds and the weight is -0.3. Each bound belongs to
  // the quarter below it, so r1 = 0.5 still gives a positive sign.
  double weight = r1 <= 0.25 ? -r2 : r1 <= 0.5 ? r2 : r1 <= 0.75 ? -r2 : r2;
  return static_cast<float>(weight);
}

void use_random_weights(UniformGenerator& generator, network::WeightSet& weights) {
  draw_random_weights(generator, weights);
  record_io::write_list(report_unit, {"Initial weights are"});
  write_weight_blocks(weights);
}

void use_stored_weights(network::WeightSet& weights) {
  record_io::write_list(console_output, {"using the stored Weights from file  FinalWeights.Dat"});
  record_io::write_list(report_unit, {"Initial Weights are"});
  // Reading also writes each row to the report, so no separate write follows as it does for random
  // weights.
  read_weight_blocks(weights);
}

}  // namespace

std::int32_t ask_randomize_question() {
  record_io::write_formatted(console_output, randomize_question);
  std::int32_t answer = 0;
  record_io::read_free(console_input, {answer});
  return answer;
}

void initialise_weights(std::int32_t answer, UniformGenerator& generator, network::WeightSet& weights) {
  if (answer == draw_at_random)
    use_random_weights(generator, weights);
  else
    use_stored_weights(weights);
}

// The loop order decides which draws each weight gets, so changing it gives other starting weights
// from the same seed. Each weight takes two draws: 2 inputs, 3 hidden and 1 output neuron make 6 +
// 3 + 3 + 1 = 13 weights and 26 draws.
void draw_random_weights(UniformGenerator& generator, network::WeightSet& weights) {
  for (std::size_t k = 0; k < weights.hidden(); ++k)
    for (std::size_t i = 0; i < weights.inputs(); ++i) weights.w(i, k) = random_weight(generator);
  for (std::size_t k = 0; k < weights.hidden(); ++k)
    for (std::size_t j = 0; j < weights.outputs(); ++j) weights.v(k, j) = random_weight(generator);
  for (std::size_t k = 0; k < weights.hidden(); ++k) weights.u1(k) = random_weight(generator);
  for (std::size_t j = 0; j < weights.outputs(); ++j) weights.u2(j) = random_weight(generator);
}

}  // namespace train
