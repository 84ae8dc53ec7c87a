// Witnesses of the order of every formula of the sweep and of the forward
// computation: inputs on which the plain order of a formula and each other
// order that a kernel might take instead give other bits, run through every
// path's kernels, which must give the plain order's.
//
// Rounding to single precision hides almost every other order on values
// drawn at random: another association of a product, a fused multiply-add
// or a rounding missed between double operations moves the double result by
// about an ulp of double precision, which the single store rounds away on
// all but about one value in 2^29. So random problems pass a kernel that
// forms d * (x * Eta). A witness here is found by a search in the test (or,
// where only a search too long for a test finds one, written below as the
// bit patterns that search found, and checked again here), and shown to bite:
// each other order is computed on it and gives other bits than the plain
// order, so a kernel that took that order would fail.
//
// The witnesses lie in every lane of the kernels' vectors and in their
// tails, in small networks (a pattern in one pass) and large ones, on one
// thread and on teams; those of the forward computation also go through
// the prediction program's computation on every path.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "network/instruction_sets.h"
#include "predict/dataset_table.h"
#include "predict/network_outputs.h"
#include "quendar_reference_training.h"
#include "reference_forward_pass.h"
#include "sweep_side_by_side.h"

namespace {

using test_support::count;
using test_support::settings_of;
using test_support::SweepProblem;
using train::TrainingStores;
using train_test::ReferenceTraining;
using train_test::single;

double wide(float value) { return value; }
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::string bits_of(float value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(std::bit_cast<std::uint32_t>(value)));
  return text;
}
std::string bits_of(double value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(value)));
  return text;
}

float logistic(float net_input) { return test_support::reference_logistic(net_input); }

// --- Orders ------------------------------------------------------------------

// An order in which a stored value may be formed, named as a failure shows
// it, and whether it can differ at all from the plain order on given
// operands (none: always).
template <class Operands, class Result = float>
struct Order {
  const char* name;
  Result (*form)(const Operands&);
  bool (*applies)(const Operands&) = nullptr;
};

template <class Operands, class Result>
bool applies(const Order<Operands, Result>& order, const Operands& operands) {
  return order.applies == nullptr || order.applies(operands);
}

// Whether every order that applies gives other bits than the plain one.
template <class Operands, class Result>
bool separates_all(const std::vector<Order<Operands, Result>>& orders, Result (*plain)(const Operands&),
                   const Operands& operands) {
  for (const auto& order : orders)
    if (applies(order, operands) && same_bits(order.form(operands), plain(operands))) return false;
  return true;
}

// The proof that a witness bites: each order computed on it, and its bits
// other than the plain order's.
template <class Operands, class Result>
void expect_bites(const std::string& where, const std::vector<Order<Operands, Result>>& orders,
                  Result (*plain)(const Operands&), const Operands& operands) {
  for (const auto& order : orders) {
    if (!applies(order, operands)) continue;
    EXPECT_FALSE(same_bits(order.form(operands), plain(operands)))
        << where << ": " << order.name << " gives the plain order's bits " << bits_of(plain(operands));
  }
}

template <class Operands>
const Order<Operands>& order_named(const std::vector<Order<Operands>>& orders, const char* name) {
  for (const auto& order : orders)
    if (std::string(order.name) == name) return order;
  ADD_FAILURE() << "no order " << name;
  return orders.front();
}

// --- Witness problems ----------------------------------------------------------

enum class Store { h, o, d2, d1, dw, dv, du1, du2, w, v, u1, u2 };

const char* name_of(Store store) {
  static const char* const names[] = {"h", "o", "d2", "d1", "dw", "dv", "du1", "du2", "w", "v", "u1", "u2"};
  return names[static_cast<int>(store)];
}

// A value where a witness lies: store(p, a, b) after the sweep of this number.
struct Expected {
  int sweep;
  Store store;
  std::size_t p, a, b;
  float value;
};

float& element(TrainingStores& stores, const Expected& at) {
  switch (at.store) {
    case Store::h: return stores.state.h(at.p, at.a);
    case Store::o: return stores.state.o(at.p, at.a);
    case Store::d2: return stores.state.d2(at.p, at.a);
    case Store::d1: return stores.state.d1(at.p, at.a);
    case Store::dw: return stores.previous_changes.dw(at.p, at.a, at.b);
    case Store::dv: return stores.previous_changes.dv(at.p, at.a, at.b);
    case Store::du1: return stores.previous_changes.du1(at.p, at.a);
    case Store::du2: return stores.previous_changes.du2(at.p, at.a);
    case Store::w: return stores.weights.w(at.a, at.b);
    case Store::v: return stores.weights.v(at.a, at.b);
    case Store::u1: return stores.weights.u1(at.a);
    case Store::u2: return stores.weights.u2(at.a);
  }
  return stores.state.h(at.p, at.a);
}

float element(const ReferenceTraining& reference, const Expected& at) {
  switch (at.store) {
    case Store::h: return reference.h[at.p][at.a];
    case Store::o: return reference.o[at.p][at.a];
    case Store::d2: return reference.d2[at.p][at.a];
    case Store::d1: return reference.d1[at.p][at.a];
    case Store::dw: return reference.dw[at.p][at.a][at.b];
    case Store::dv: return reference.dv[at.p][at.a][at.b];
    case Store::du1: return reference.du1[at.p][at.a];
    case Store::du2: return reference.du2[at.p][at.a];
    case Store::w: return reference.w[at.a][at.b];
    case Store::v: return reference.v[at.a][at.b];
    case Store::u1: return reference.u1[at.a];
    case Store::u2: return reference.u2[at.a];
  }
  return reference.h[at.p][at.a];
}

std::string name_of(const Expected& at) {
  return std::string(name_of(at.store)) + "(" + std::to_string(at.p) + "," + std::to_string(at.a) + "," +
         std::to_string(at.b) + ") after sweep " + std::to_string(at.sweep);
}

// A problem and the plain order's values where its witnesses lie.
struct Witness {
  SweepProblem problem;
  int sweeps = 1;
  std::vector<Expected> expected;
  // sumerror, halved, after every sweep.
  std::optional<double> sumerror;
};

// The independent plain computation of the training, holding the problem.
ReferenceTraining reference_of(const SweepProblem& problem) {
  const network::NetworkShape shape = problem.settings.shape;
  const std::size_t P = count(problem.settings.patterns), I = count(shape.inputs), H = count(shape.hidden),
                    O = count(shape.outputs);
  std::vector<std::vector<float>> x(P), t(P);
  for (std::size_t p = 0; p < P; ++p) {
    x[p].assign(problem.x.begin() + static_cast<std::ptrdiff_t>(p * I),
                problem.x.begin() + static_cast<std::ptrdiff_t>((p + 1) * I));
    t[p].assign(problem.t.begin() + static_cast<std::ptrdiff_t>(p * O),
                problem.t.begin() + static_cast<std::ptrdiff_t>((p + 1) * O));
  }
  ReferenceTraining reference(train_test::make_problem(shape.inputs, shape.hidden, shape.outputs, x, t,
                                                       problem.settings.eta, problem.settings.alpha));
  for (std::size_t k = 0; k < H; ++k) {
    for (std::size_t i = 0; i < I; ++i) reference.w[i][k] = problem.w[k * I + i];
    for (std::size_t j = 0; j < O; ++j) reference.v[k][j] = problem.v[j * H + k];
    reference.u1[k] = problem.u1[k];
  }
  for (std::size_t j = 0; j < O; ++j) reference.u2[j] = problem.u2[j];
  return reference;
}

// The reference before and after the sweep of number `sweep` (from 1).
struct ReferenceSweep {
  ReferenceTraining before, after;
};

ReferenceSweep reference_sweep(const SweepProblem& problem, int sweep) {
  ReferenceTraining reference = reference_of(problem);
  for (int n = 1; n < sweep; ++n) reference.sweep();
  ReferenceTraining before = reference;
  reference.sweep();
  return {std::move(before), std::move(reference)};
}

// The test's own formulas and the reference agree on every value of the
// witness: a fault in either would make a witness of nothing.
void expect_the_reference_agrees(const Witness& witness) {
  ReferenceTraining reference = reference_of(witness.problem);
  for (int sweep = 1; sweep <= witness.sweeps; ++sweep) {
    const double sumerror = reference.sweep();
    if (witness.sumerror) {
      EXPECT_TRUE(same_bits(sumerror, *witness.sumerror))
          << witness.problem.name << ": the reference's sumerror " << bits_of(sumerror) << ", the witness's "
          << bits_of(*witness.sumerror);
    }
    for (const Expected& at : witness.expected) {
      if (at.sweep != sweep) continue;
      EXPECT_TRUE(same_bits(element(reference, at), at.value))
          << witness.problem.name << ": the reference's " << name_of(at) << " " << bits_of(element(reference, at))
          << ", the witness's " << bits_of(at.value);
    }
  }
}

void expect_plain_value(TrainingStores& stores, const Expected& at, const std::string& where) {
  EXPECT_TRUE(same_bits(element(stores, at), at.value))
      << where << ": " << name_of(at) << " is " << bits_of(element(stores, at)) << ", the plain order's "
      << bits_of(at.value);
}

// The witness's problem on every path of the fast sweep, on one thread and
// on teams, beside the plain loop: every store the same after every sweep,
// and the plain order's bits wherever a witness lies, in both.
void expect_the_plain_bits(const Witness& witness) {
  expect_the_reference_agrees(witness);
  test_support::expect_same_sweeps(
      witness.problem, witness.sweeps, {1, 2, 5},
      [&](TrainingStores& plain, TrainingStores& fast, const std::string& where, int sweep) {
        for (const Expected& at : witness.expected) {
          if (at.sweep != sweep) continue;
          expect_plain_value(fast, at, where + ", fast sweep");
          expect_plain_value(plain, at, where + ", plain loop");
        }
        if (witness.sumerror) {
          EXPECT_TRUE(same_bits(fast.state.sumerror, *witness.sumerror))
              << where << ": sumerror " << bits_of(fast.state.sumerror) << ", the plain order's "
              << bits_of(*witness.sumerror);
        }
      });
}

// The prediction program's forward computation of the witness's starting
// weights, on every path and by the automatic choice: the plain order's
// bits wherever a witness of the first sweep's outputs lies.
void expect_the_plain_outputs_of_the_prediction_program(const Witness& witness) {
  const SweepProblem& problem = witness.problem;
  const std::size_t I = count(problem.settings.shape.inputs);
  predict::DatasetTable datasets(problem.settings.patterns, problem.settings.shape.inputs);
  for (std::size_t d = 0; d < datasets.datasets(); ++d)
    for (std::size_t i = 0; i < I; ++i) datasets.inputs(d)[i] = problem.x[d * I + i];
  const TrainingStores stores = test_support::stores_of(problem);
  std::vector<network::KernelRegistry> registries{network::KernelRegistry()};
  for (network::InstructionSet set : network::runnable_instruction_sets()) registries.emplace_back(set);
  for (const network::KernelRegistry& kernels : registries) {
    predict::NetworkOutputs outputs(problem.settings.patterns, problem.settings.shape);
    predict::compute_outputs(stores.weights, datasets, outputs, kernels);
    const std::string where =
        problem.name + ", prediction program, " + network::name_of(kernels.instruction_set(problem.settings.shape));
    for (const Expected& at : witness.expected) {
      if (at.sweep != 1 || (at.store != Store::h && at.store != Store::o)) continue;
      const float value = at.store == Store::h ? outputs.hidden_outputs(at.p)[at.a] : outputs.outputs(at.p)[at.a];
      EXPECT_TRUE(same_bits(value, at.value))
          << where << ": " << name_of(at.store) << "(" << at.p << "," << at.a << ") is " << bits_of(value)
          << ", the plain order's " << bits_of(at.value);
    }
  }
}

// --- Shapes ------------------------------------------------------------------------

struct Shape {
  int inputs, hidden, outputs;
};

// Every kind of lane and tail of the kernels: a small network's pattern in
// one pass (1 to 32 hidden neurons: the first four in pairs, then vectors
// of four or eight and the last ones; 1 to 4 outputs, in one pair or two);
// a small network's changes in one pass with its outputs by the layer
// kernel (rows in pairs up to 16, in blocks beyond); and the general
// kernels, whose hidden layer runs in groups of vectors with a tail and
// whose outputs run in whole blocks and a last group. Each on one thread
// and on teams, which take the general kernels and tiles of 16 hidden
// neurons.
const Shape shapes[] = {{2, 1, 1},  {3, 2, 2},   {1, 3, 3},     {4, 4, 4},   {5, 7, 1},   {3, 12, 2},
                        {6, 13, 3}, {2, 20, 4},  {3, 32, 4},    {3, 9, 5},   {4, 30, 10}, {2, 17, 17},
                        {5, 33, 4}, {6, 45, 21}, {40, 135, 21}, {9, 70, 133}};

std::string name_of(Shape shape) {
  return std::to_string(shape.inputs) + "-" + std::to_string(shape.hidden) + "-" + std::to_string(shape.outputs);
}

// The seed of a search: its shape's and its own.
std::uint32_t seed_of(Shape shape, int search) {
  const auto n = [](int value) { return static_cast<std::uint32_t>(value); };
  return ((n(shape.inputs) * 1009u + n(shape.hidden)) * 1013u + n(shape.outputs)) * 64u + n(search);
}

// Draws of the searches: a value uniform in [low, high), and 2 to a power
// uniform in [low, high) with a random sign.
double uniform(std::mt19937& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}
double signed_power(std::mt19937& random, double low, double high) {
  const double sign = random() % 2 == 0 ? 1.0 : -1.0;
  return sign * std::exp2(uniform(random, low, high));
}

// A problem of one pattern with the shape's stores sized, every value 0.
SweepProblem empty_problem(std::string name, Shape shape, int patterns, double eta, double alpha) {
  const std::size_t P = count(patterns), I = count(shape.inputs), H = count(shape.hidden), O = count(shape.outputs);
  return {std::move(name),
          settings_of(patterns, shape.inputs, shape.hidden, shape.outputs, eta, alpha),
          std::vector<float>(P * I, 0.0f),
          std::vector<float>(P * O, 0.0f),
          std::vector<float>(H * I, 0.0f),
          std::vector<float>(O * H, 0.0f),
          std::vector<float>(H, 0.0f),
          std::vector<float>(O, 0.0f)};
}

// --- Values before their rounding -------------------------------------------------

// The values that the rules take, as they are before the rounding to single
// precision that stores them, for orders that miss that rounding: from the
// reference's stores of pattern 0.
double unrounded_logistic(float net_input) { return 1.0 / (1.0 + std::exp(-1.0 * wide(net_input))); }

double unrounded_hidden_output(const SweepProblem& problem, const ReferenceTraining& before, std::size_t k) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < before.w.size(); ++i) sum = single(wide(problem.x[i]) * wide(before.w[i][k]) + wide(sum));
  return unrounded_logistic(single(wide(sum) + wide(before.u1[k])));
}

double unrounded_output_delta(const ReferenceTraining& after, std::size_t j) {
  const double o = after.o[0][j], e = after.e[0][j];
  return (1.0 - o) * (e * o);
}

// The hidden error sum over the outputs, from v as the pattern changed it.
double unrounded_hidden_delta(const ReferenceTraining& after, std::size_t k) {
  float sum = 0.0f;
  for (std::size_t j = 0; j < after.u2.size(); ++j)
    sum = single(wide(after.d2[0][j]) * wide(after.v[k][j]) + wide(sum));
  const double h = after.h[0][k];
  return (1.0 - h) * h * wide(sum);
}

// --- The change rule ------------------------------------------------------------------

// The operands of a change: the delta and the value that feeds the weight,
// widened (1 for a bias), the previous change for the same pattern, Eta
// and Alpha; and the weight that the change moves.
struct Change {
  double delta;
  double feed;
  float previous;
  double eta;
  double alpha;
  float weight;
  // The delta and the feed before their rounding (the same where exact).
  double unrounded_delta, unrounded_feed;
};

double alpha_term(const Change& c) { return c.alpha * wide(c.previous); }
// The plain order: d * x * Eta + Alpha * previous, rounded once; a bias's
// Eta * d is d * 1 * Eta.
double unrounded_change(const Change& c) { return c.delta * c.feed * c.eta + alpha_term(c); }
float change_of(const Change& c) { return single(unrounded_change(c)); }
// The weight moved by the change as stored.
float moved_weight(const Change& c) { return single(wide(c.weight) + wide(change_of(c))); }

using ChangeOrder = Order<Change>;
bool of_a_weight(const Change& c) { return c.feed != 1.0; }
bool of_an_unrounded_feed(const Change& c) { return c.unrounded_feed != c.feed; }

// The orders that show on a pattern's first change, whose previous change
// is +0; those of a product with x cannot differ for a bias.
const std::vector<ChangeOrder> first_change_orders = {
    {"d * (x * Eta)", [](const Change& c) { return single(c.delta * (c.feed * c.eta) + alpha_term(c)); }, of_a_weight},
    {"d * Eta * x", [](const Change& c) { return single(c.delta * c.eta * c.feed + alpha_term(c)); }, of_a_weight},
    {"d * x rounded to single",
     [](const Change& c) { return single(wide(single(c.delta * c.feed)) * c.eta + alpha_term(c)); }, of_a_weight},
    {"Eta rounded to single",
     [](const Change& c) { return single(c.delta * c.feed * wide(single(c.eta)) + alpha_term(c)); }},
    {"the delta before its rounding",
     [](const Change& c) { return single(c.unrounded_delta * c.feed * c.eta + alpha_term(c)); }},
    {"h before its rounding",
     [](const Change& c) { return single(c.delta * c.unrounded_feed * c.eta + alpha_term(c)); }, of_an_unrounded_feed},
};

// The orders that show only beside a previous change.
const std::vector<ChangeOrder> later_change_orders = {
    {"d * x * Eta fused into the add",
     [](const Change& c) { return single(std::fma(c.delta * c.feed, c.eta, alpha_term(c))); }},
    {"Alpha * previous fused into the add",
     [](const Change& c) { return single(std::fma(c.alpha, wide(c.previous), c.delta * c.feed * c.eta)); }},
    {"Alpha rounded to single",
     [](const Change& c) { return single(c.delta * c.feed * c.eta + wide(single(c.alpha)) * wide(c.previous)); }},
    {"d * x * Eta rounded to single before the add",
     [](const Change& c) { return single(wide(single(c.delta * c.feed * c.eta)) + alpha_term(c)); }},
};

// The weight moved by the change before it is rounded to single precision.
const std::vector<ChangeOrder> weight_move_orders = {
    {"the weight moved by the change unrounded",
     [](const Change& c) { return single(wide(c.weight) + unrounded_change(c)); }},
};

// The changes a witness of the change rule lies in: of the hidden-to-output
// weights (dv, v), the input-to-hidden ones (dw, w), the output biases (du2,
// u2) or the hidden biases (du1, u1).
enum class Changed { output_weights, input_weights, output_biases, hidden_biases };

const char* name_of(Changed changed) {
  static const char* const names[] = {"v", "w", "u2", "u1"};
  return names[static_cast<int>(changed)];
}

// Every change of `changed` as (a, b): (k, j) for v, (k, i) for w, (j, 0)
// for u2, (k, 0) for u1.
std::vector<std::pair<std::size_t, std::size_t>> changes_of(Changed changed, Shape shape) {
  const std::size_t I = count(shape.inputs), H = count(shape.hidden), O = count(shape.outputs);
  std::vector<std::pair<std::size_t, std::size_t>> at;
  const std::size_t rows = changed == Changed::output_biases ? O : H;
  const std::size_t columns = changed == Changed::output_weights ? O : changed == Changed::input_weights ? I : 1;
  for (std::size_t a = 0; a < rows; ++a)
    for (std::size_t b = 0; b < columns; ++b) at.push_back({a, b});
  return at;
}

// The operands of change (a, b) of `changed` in pattern 0 of the reference's sweep.
Change change_in(const SweepProblem& problem, const ReferenceSweep& sweep, Changed changed, std::size_t a,
                 std::size_t b) {
  const ReferenceTraining &before = sweep.before, &after = sweep.after;
  const double eta = problem.settings.eta, alpha = problem.settings.alpha;
  switch (changed) {
    case Changed::output_weights:
      return {wide(after.d2[0][b]),
              wide(after.h[0][a]),
              before.dv[0][a][b],
              eta,
              alpha,
              before.v[a][b],
              unrounded_output_delta(after, b),
              unrounded_hidden_output(problem, before, a)};
    case Changed::input_weights:
      return {wide(after.d1[0][a]),
              wide(problem.x[b]),
              before.dw[0][a][b],
              eta,
              alpha,
              before.w[b][a],
              unrounded_hidden_delta(after, a),
              wide(problem.x[b])};
    case Changed::output_biases:
      return {
          wide(after.d2[0][a]), 1.0, before.du2[0][a], eta, alpha, before.u2[a], unrounded_output_delta(after, a), 1.0};
    case Changed::hidden_biases:
      return {
          wide(after.d1[0][a]), 1.0, before.du1[0][a], eta, alpha, before.u1[a], unrounded_hidden_delta(after, a), 1.0};
  }
  return {};
}

// Where change (a, b) of `changed` and the weight it moves are stored.
std::pair<Expected, Expected> stores_of_change(Changed changed, int sweep, std::size_t a, std::size_t b) {
  switch (changed) {
    case Changed::output_weights: return {{sweep, Store::dv, 0, a, b, 0}, {sweep, Store::v, 0, a, b, 0}};
    case Changed::input_weights: return {{sweep, Store::dw, 0, a, b, 0}, {sweep, Store::w, 0, b, a, 0}};
    case Changed::output_biases: return {{sweep, Store::du2, 0, a, 0, 0}, {sweep, Store::u2, 0, a, 0, 0}};
    case Changed::hidden_biases: return {{sweep, Store::du1, 0, a, 0, 0}, {sweep, Store::u1, 0, a, 0, 0}};
  }
  return {};
}

// The orders a witness of a first (or a later) change must separate, and
// those of the weight it moves.
struct ChangeOrders {
  std::vector<ChangeOrder> change, weight;
};
ChangeOrders orders_of(bool first) {
  return {first ? first_change_orders : later_change_orders, first ? weight_move_orders : std::vector<ChangeOrder>{}};
}

bool witnesses_change(const ChangeOrders& orders, const Change& c) {
  return separates_all(orders.change, change_of, c) && separates_all(orders.weight, moved_weight, c);
}

// The midpoint between the single nearest to `value` and its neighbour on
// value's side: where rounding to single precision turns.
double rounding_boundary_near(double value) {
  const float nearest = single(value);
  const float other = wide(nearest) < value ? std::nextafter(nearest, INFINITY) : std::nextafter(nearest, -INFINITY);
  return (wide(nearest) + wide(other)) / 2.0;
}

// The doubles nearest to `start`, by distance: start, one ulp above, one
// below, two above, ...
std::vector<double> nearest_doubles(double start, std::size_t n) {
  std::vector<double> values{start};
  double up = start, down = start;
  while (values.size() < n) {
    up = std::nextafter(up, INFINITY);
    down = std::nextafter(down, -INFINITY);
    values.push_back(up);
    values.push_back(down);
  }
  return values;
}

// A problem whose neurons of each layer are all alike (the same weights,
// bias and target), so that every change of a store holds the same
// operands and a witness found in one lies in every lane.
SweepProblem alike_neurons(std::mt19937& random, Shape shape) {
  SweepProblem problem = empty_problem("", shape, 1, std::exp2(uniform(random, -4, 1)), uniform(random, 0.2, 0.95));
  const float x = single(std::exp2(uniform(random, -3, 0)));
  const float w = single(signed_power(random, -24, 0) / shape.inputs);
  const float v = single(signed_power(random, -16, 0) / shape.hidden);
  const float u1 = single(signed_power(random, -20, 1)), u2 = single(signed_power(random, -20, 1));
  const float t = single(uniform(random, 0.05, 0.95));
  for (float& value : problem.x) value = x;
  for (float& value : problem.t) value = t;
  for (float& value : problem.w) value = w;
  for (float& value : problem.v) value = v;
  for (float& value : problem.u1) value = u1;
  for (float& value : problem.u2) value = u2;
  return problem;
}

// A witness of the change rule in every change of `changed`, in the first
// sweep or the second. The knob is Eta for a first change (whose previous
// change is +0) and Alpha for a later one: put d * x * Eta (or the whole
// sum) on a midpoint between two singles, then step the knob an ulp at a
// time until every other order falls on the other side. Alpha changes
// nothing in the first sweep; the deltas of the hidden layer move with
// either, so the reference forms the operands again for the knob found.
std::optional<Witness> change_witness(Shape shape, Changed changed, bool first) {
  const ChangeOrders orders = orders_of(first);
  const int sweep = first ? 1 : 2;
  std::mt19937 random(seed_of(shape, 2 * static_cast<int>(changed) + sweep));
  for (int attempt = 0; attempt < 2000; ++attempt) {
    SweepProblem problem = alike_neurons(random, shape);
    problem.name = name_of(shape) + " changes of " + name_of(changed) + " in sweep " + std::to_string(sweep);
    const Change start = change_in(problem, reference_sweep(problem, sweep), changed, 0, 0);
    double& knob = first ? problem.settings.eta : problem.settings.alpha;
    double centre = 0.0;
    if (first) {
      const double product = start.delta * start.feed;
      if (!std::isfinite(product) || product == 0.0) continue;
      centre = rounding_boundary_near(product * start.eta) / product;
    } else {
      const double product_term = start.delta * start.feed * start.eta;
      const double previous = wide(start.previous);
      if (!std::isfinite(product_term) || previous == 0.0 || !std::isfinite(previous)) continue;
      centre = (rounding_boundary_near(unrounded_change(start)) - product_term) / previous;
      if (!(centre > 0.05 && centre < 1.5)) continue;
    }
    for (double value : nearest_doubles(centre, 64)) {
      Change tried = start;
      (first ? tried.eta : tried.alpha) = value;
      if (!witnesses_change(orders, tried)) continue;
      knob = value;
      const ReferenceSweep found = reference_sweep(problem, sweep);
      if (!witnesses_change(orders, change_in(problem, found, changed, 0, 0))) continue;
      Witness witness{problem, 2, {}, std::nullopt};
      for (auto [a, b] : changes_of(changed, shape)) {
        const Change c = change_in(problem, found, changed, a, b);
        auto [change_at, weight_at] = stores_of_change(changed, sweep, a, b);
        change_at.value = change_of(c);
        weight_at.value = moved_weight(c);
        witness.expected.push_back(change_at);
        witness.expected.push_back(weight_at);
        const std::string where = problem.name + ", " + name_of(change_at);
        expect_bites(where, orders.change, change_of, c);
        expect_bites(where, orders.weight, moved_weight, c);
      }
      return witness;
    }
  }
  ADD_FAILURE() << name_of(shape) << ": no witness of the change rule found for " << name_of(changed);
  return std::nullopt;
}

TEST(OrderWitnesses, TheChangeRule) {
  for (const Shape& shape : shapes) {
    for (Changed changed :
         {Changed::output_weights, Changed::input_weights, Changed::output_biases, Changed::hidden_biases}) {
      for (bool first : {true, false}) {
        const std::optional<Witness> witness = change_witness(shape, changed, first);
        if (!witness) return;
        expect_the_plain_bits(*witness);
        if (HasFailure()) return;
      }
    }
  }
}

// --- The working sums of the forward computation ----------------------------------------

// A neuron's working sum: the terms value[c] * weight[c] in order, each
// added in double precision and the sum rounded to single, then the bias,
// rounded; the neuron's output is the logistic of that net input.
struct WorkingSum {
  std::vector<float> values, weights;
  float bias;
  // The values before their rounding, where they are outputs of neurons.
  std::vector<double> unrounded_values = {};
};

float term(const WorkingSum& s, std::size_t c, float sum) {
  return single(wide(s.values[c]) * wide(s.weights[c]) + wide(sum));
}
float plain_sum(const WorkingSum& s, std::size_t from, std::size_t step) {
  float sum = 0.0f;
  for (std::size_t c = from; c < s.values.size(); c += step) sum = term(s, c, sum);
  return sum;
}
float neuron_output(const WorkingSum& s) { return logistic(single(wide(plain_sum(s, 0, 1)) + wide(s.bias))); }

bool with_terms(const WorkingSum& s) { return !s.values.empty(); }
bool with_unrounded_values(const WorkingSum& s) { return !s.unrounded_values.empty(); }
bool with_two_terms(const WorkingSum& s) { return s.values.size() >= 2; }

// A fused multiply-add of a term is no other order: the product of two
// widened singles is exact in double precision.
const std::vector<Order<WorkingSum>> working_sum_orders = {
    {"the sum rounded only at the end",
     [](const WorkingSum& s) {
       double sum = 0.0;
       for (std::size_t c = 0; c < s.values.size(); ++c) sum = wide(s.values[c]) * wide(s.weights[c]) + sum;
       return logistic(single(sum + wide(s.bias)));
     },
     with_terms},
    {"the terms in reverse order",
     [](const WorkingSum& s) {
       float sum = 0.0f;
       for (std::size_t c = s.values.size(); c-- > 0;) sum = term(s, c, sum);
       return logistic(single(wide(sum) + wide(s.bias)));
     },
     with_two_terms},
    {"the bias first",
     [](const WorkingSum& s) {
       float sum = s.bias;
       for (std::size_t c = 0; c < s.values.size(); ++c) sum = term(s, c, sum);
       return logistic(sum);
     },
     with_terms},
    {"the bias added with the last term",
     [](const WorkingSum& s) {
       const std::size_t last = s.values.size() - 1;
       float sum = 0.0f;
       for (std::size_t c = 0; c < last; ++c) sum = term(s, c, sum);
       return logistic(single(wide(s.values[last]) * wide(s.weights[last]) + wide(sum) + wide(s.bias)));
     },
     with_terms},
    {"the products rounded to single",
     [](const WorkingSum& s) {
       float sum = 0.0f;
       for (std::size_t c = 0; c < s.values.size(); ++c)
         sum = single(wide(single(wide(s.values[c]) * wide(s.weights[c]))) + wide(sum));
       return logistic(single(wide(sum) + wide(s.bias)));
     },
     with_two_terms},
    {"two sums of alternate terms",
     [](const WorkingSum& s) {
       const float sum = single(wide(plain_sum(s, 0, 2)) + wide(plain_sum(s, 1, 2)));
       return logistic(single(wide(sum) + wide(s.bias)));
     },
     with_two_terms},
    {"the values before their rounding",
     [](const WorkingSum& s) {
       float sum = 0.0f;
       for (std::size_t c = 0; c < s.values.size(); ++c)
         sum = single(s.unrounded_values[c] * wide(s.weights[c]) + wide(sum));
       return logistic(single(wide(sum) + wide(s.bias)));
     },
     with_unrounded_values},
    {"the net input not rounded before the logistic",
     [](const WorkingSum& s) {
       return single(1.0 / (1.0 + std::exp(-1.0 * (wide(plain_sum(s, 0, 1)) + wide(s.bias)))));
     },
     with_terms},
};

// Weights and a bias for a neuron fed by `values` on which every order of
// the working sum gives another output than the plain order: drawn until
// one does, their magnitudes spread over many binades.
std::optional<WorkingSum> working_sum_witness(std::mt19937& random, const std::vector<float>& values,
                                              const std::vector<double>& unrounded_values) {
  for (int attempt = 0; attempt < 20000; ++attempt) {
    WorkingSum s{values, {}, 0.0f, unrounded_values};
    for (std::size_t c = 0; c < values.size(); ++c) s.weights.push_back(single(signed_power(random, -6.0, 3.0)));
    // The sum scaled to a magnitude of 1 to 8, and the bias near it in
    // magnitude with a net input of -1 to -8: where the logistic gives
    // nearby net inputs outputs of their own, and the orders that move the
    // bias show.
    const double sum = wide(plain_sum(s, 0, 1));
    if (sum == 0.0) continue;
    const double scale = std::exp2(uniform(random, 0.0, 3.0)) / std::fabs(sum);
    for (float& weight : s.weights) weight = single(wide(weight) * scale);
    s.bias = single(-wide(plain_sum(s, 0, 1)) - std::exp2(uniform(random, 0.0, 3.0)));
    if (separates_all(working_sum_orders, neuron_output, s)) return s;
  }
  return std::nullopt;
}

// Every hidden and every output neuron's working sum a witness of its own:
// the inputs drawn once, each hidden neuron's weights found for them, and
// each output neuron's for the hidden outputs those give.
std::optional<Witness> working_sum_witnesses(Shape shape) {
  std::mt19937 random(seed_of(shape, 20));
  const std::size_t I = count(shape.inputs), H = count(shape.hidden), O = count(shape.outputs);
  Witness witness{empty_problem(name_of(shape) + " working sums", shape, 1, 0.5, 0.9), 2, {}, std::nullopt};
  SweepProblem& problem = witness.problem;
  for (float& x : problem.x) x = single(signed_power(random, -6.0, 1.0));
  for (float& t : problem.t) t = single(uniform(random, 0.1, 0.9));
  std::vector<float> h;
  std::vector<double> unrounded_h;
  for (std::size_t k = 0; k < H; ++k) {
    const std::optional<WorkingSum> s = working_sum_witness(random, problem.x, {});
    if (!s) {
      ADD_FAILURE() << problem.name << ": no witness found for hidden neuron " << k;
      return std::nullopt;
    }
    for (std::size_t i = 0; i < I; ++i) problem.w[k * I + i] = s->weights[i];
    problem.u1[k] = s->bias;
    h.push_back(neuron_output(*s));
    unrounded_h.push_back(unrounded_logistic(single(wide(plain_sum(*s, 0, 1)) + wide(s->bias))));
    witness.expected.push_back({1, Store::h, 0, k, 0, h.back()});
    expect_bites(problem.name + ", h(0," + std::to_string(k) + ")", working_sum_orders, neuron_output, *s);
  }
  for (std::size_t j = 0; j < O; ++j) {
    const std::optional<WorkingSum> s = working_sum_witness(random, h, unrounded_h);
    if (!s) {
      ADD_FAILURE() << problem.name << ": no witness found for output neuron " << j;
      return std::nullopt;
    }
    for (std::size_t k = 0; k < H; ++k) problem.v[j * H + k] = s->weights[k];
    problem.u2[j] = s->bias;
    witness.expected.push_back({1, Store::o, 0, j, 0, neuron_output(*s)});
    expect_bites(problem.name + ", o(0," + std::to_string(j) + ")", working_sum_orders, neuron_output, *s);
  }
  return witness;
}

TEST(OrderWitnesses, TheWorkingSumsOfTheForwardComputation) {
  for (const Shape& shape : shapes) {
    const std::optional<Witness> witness = working_sum_witnesses(shape);
    if (!witness) return;
    expect_the_plain_bits(*witness);
    expect_the_plain_outputs_of_the_prediction_program(*witness);
    if (HasFailure()) return;
  }
}

// --- The logistic ---------------------------------------------------------------------------

float plain_logistic(const float& s) { return logistic(s); }

// The plain order: negate, exponential, add 1, divide 1 by the sum, all in
// double precision, rounded once. The first two others move the quotient
// by an ulp or two of double precision; the rest by more.
const std::vector<Order<float>> logistic_orders = {
    {"exp(s) / (1 + exp(s))",
     [](const float& s) {
       const double e = std::exp(wide(s));
       return single(e / (1.0 + e));
     }},
    {"1 / (1 + 1 / exp(s))", [](const float& s) { return single(1.0 / (1.0 + 1.0 / std::exp(wide(s)))); }},
    {"exp(-s) rounded to single",
     [](const float& s) { return single(1.0 / (1.0 + wide(single(std::exp(-1.0 * wide(s)))))); }},
    {"1 + exp(-s) rounded to single",
     [](const float& s) { return single(1.0 / wide(single(1.0 + std::exp(-1.0 * wide(s))))); }},
    {"in single precision", [](const float& s) { return 1.0f / (1.0f + std::exp(-s)); }},
    {"1/2 + tanh(s / 2) / 2", [](const float& s) { return single(0.5 + 0.5 * std::tanh(0.5 * wide(s))); }},
    {"1 - 1 / (1 + exp(s))", [](const float& s) { return single(1.0 - 1.0 / (1.0 + std::exp(wide(s)))); }},
};

// A net input and the order it was found for.
struct NetInput {
  float value;
  const char* order;
};

// Net inputs that separate each order of the logistic from the plain one,
// two for each: among net inputs drawn at random first; then among those of
// few bits near 0, where 1/2 + s/4 lies on a midpoint between two singles
// and the logistic's own curve puts the quotient within a few ulps of
// double precision of it. A search of every single from -90 to 20 found
// the first two orders on 26 and 9 of them, nearly all there.
std::vector<NetInput> logistic_witnesses() {
  std::mt19937 random(7411);
  std::vector<float> candidates;
  for (int n = 0; n < 20000; ++n) candidates.push_back(single(uniform(random, -40.0, 25.0)));
  for (int n = 64; n < 4096; ++n)
    for (double scale : {0x1p-24, -0x1p-24, 0x1p-23, -0x1p-23}) candidates.push_back(single((2 * n + 1) * scale));
  std::vector<NetInput> found;
  for (const auto& order : logistic_orders) {
    int witnesses = 0;
    for (float s : candidates) {
      if (same_bits(order.form(s), plain_logistic(s))) continue;
      found.push_back({s, order.name});
      if (++witnesses == 2) break;
    }
    if (witnesses < 2) ADD_FAILURE() << "fewer than two witnesses of the logistic found for " << order.name;
  }
  return found;
}

// The net inputs in the lanes of the hidden and the output layer: the
// inputs to the hidden neurons weigh 0, and the hidden outputs to the
// output neurons, so that each net input is its neuron's bias.
Witness logistic_witness(Shape shape, const std::vector<NetInput>& net_inputs) {
  const std::size_t H = count(shape.hidden), O = count(shape.outputs);
  std::mt19937 random(seed_of(shape, 21));
  Witness witness{empty_problem(name_of(shape) + " logistic", shape, 1, 0.5, 0.9), 2, {}, std::nullopt};
  SweepProblem& problem = witness.problem;
  for (float& x : problem.x) x = single(uniform(random, 0.0, 1.0));
  for (float& t : problem.t) t = single(uniform(random, 0.1, 0.9));
  const std::size_t shift = random() % net_inputs.size();
  for (std::size_t k = 0; k < H; ++k) {
    problem.u1[k] = net_inputs[(shift + k) % net_inputs.size()].value;
    witness.expected.push_back({1, Store::h, 0, k, 0, logistic(problem.u1[k])});
  }
  for (std::size_t j = 0; j < O; ++j) {
    problem.u2[j] = net_inputs[(shift + H + j) % net_inputs.size()].value;
    witness.expected.push_back({1, Store::o, 0, j, 0, logistic(problem.u2[j])});
  }
  return witness;
}

TEST(OrderWitnesses, TheLogistic) {
  const std::vector<NetInput> net_inputs = logistic_witnesses();
  ASSERT_FALSE(net_inputs.empty());
  for (const NetInput& s : net_inputs)
    expect_bites("net input " + bits_of(s.value), {order_named(logistic_orders, s.order)}, plain_logistic, s.value);
  for (const Shape& shape : shapes) {
    const Witness witness = logistic_witness(shape, net_inputs);
    expect_the_plain_bits(witness);
    expect_the_plain_outputs_of_the_prediction_program(witness);
    if (HasFailure()) return;
  }
}

// --- The output and the hidden delta -----------------------------------------------------

// A witness of a delta as bit patterns: a neuron's net input and a second
// value (the target of an output neuron; a hidden neuron's weight to the
// output its error sum comes from), and the order it was found for.
struct DeltaWitness {
  std::uint32_t net_input, second;
  const char* order;
};

// The written witnesses of a delta, checked again, and one found here for
// every order none of them is written for (an order of a single rounding,
// which net inputs and second values drawn at random show often).
template <class Operands, class OperandsOf, class Draw>
std::vector<DeltaWitness> delta_witnesses(const std::vector<DeltaWitness>& written,
                                          const std::vector<Order<Operands>>& orders, float (*plain)(const Operands&),
                                          OperandsOf operands_of, Draw draw) {
  std::vector<DeltaWitness> rows = written;
  for (const auto& order : orders) {
    bool found = false;
    for (const DeltaWitness& row : written) found = found || std::string(row.order) == order.name;
    for (int n = 0; n < 10000 && !found; ++n) {
      const auto [net_input, second] = draw();
      const Operands operands = operands_of(net_input, second);
      if (!applies(order, operands) || same_bits(order.form(operands), plain(operands))) continue;
      rows.push_back({std::bit_cast<std::uint32_t>(net_input), std::bit_cast<std::uint32_t>(second), order.name});
      found = true;
    }
    if (!found) ADD_FAILURE() << "no witness found for " << order.name;
  }
  for (const DeltaWitness& row : rows)
    expect_bites("net input " + bits_of(from_bits(row.net_input)) + " and " + bits_of(from_bits(row.second)),
                 {order_named(orders, row.order)}, plain, operands_of(from_bits(row.net_input), from_bits(row.second)));
  return rows;
}

// An output neuron's delta from its output and its error, as stored.
struct OutputDelta {
  float o, e;
  // o and e before their rounding.
  double unrounded_o, unrounded_e;
};

float output_delta(const OutputDelta& d) { return single((1.0 - wide(d.o)) * (wide(d.e) * wide(d.o))); }

// Where 1 - o has more bits than 29 (an output below 2^-6), a product
// with it rounds; the first two orders differ from the plain one only
// there, and only by an ulp of double precision.
const std::vector<Order<OutputDelta>> output_delta_orders = {
    {"((1 - o) * e) * o", [](const OutputDelta& d) { return single((1.0 - wide(d.o)) * wide(d.e) * wide(d.o)); }},
    {"(1 - o) * o * e", [](const OutputDelta& d) { return single((1.0 - wide(d.o)) * wide(d.o) * wide(d.e)); }},
    {"e * o rounded to single",
     [](const OutputDelta& d) { return single((1.0 - wide(d.o)) * wide(single(wide(d.e) * wide(d.o)))); }},
    {"1 - o rounded to single",
     [](const OutputDelta& d) { return single(wide(single(1.0 - wide(d.o))) * (wide(d.e) * wide(d.o))); }},
    {"o before its rounding",
     [](const OutputDelta& d) { return single((1.0 - d.unrounded_o) * (wide(d.e) * d.unrounded_o)); }},
    {"e before its rounding",
     [](const OutputDelta& d) { return single((1.0 - wide(d.o)) * (d.unrounded_e * wide(d.o))); }},
};

// An output neuron's net input and target, found by a search of half a
// minute's work over 1,200 net inputs from -20 to -5 (each one whose output
// single stays the same for an exponential an ulp either way) and every
// target from 1/4 to 1: the output deltas of 1 in about 2^29 that the
// other associations change.
const std::vector<DeltaWitness> written_output_deltas = {
    {0xc0bf8bfe, 0x3e91b836, "((1 - o) * e) * o"}, {0xc0bf8bfe, 0x3e91b836, "(1 - o) * o * e"},
    {0xc10e9d07, 0x3eca01f0, "((1 - o) * e) * o"}, {0xc10e9d07, 0x3eca01f0, "(1 - o) * o * e"},
    {0xc186c327, 0x3e867a14, "((1 - o) * e) * o"}, {0xc0abf596, 0x3eee00aa, "(1 - o) * o * e"},
};

OutputDelta output_delta_of(float net_input, float target) {
  const float o = logistic(net_input);
  return {o, single(wide(target) - wide(o)), unrounded_logistic(net_input), wide(target) - wide(o)};
}

std::vector<DeltaWitness> output_delta_witnesses() {
  std::mt19937 random(7417);
  return delta_witnesses(written_output_deltas, output_delta_orders, output_delta, output_delta_of, [&] {
    return std::pair{single(uniform(random, -12.0, 3.0)), single(uniform(random, 0.0, 1.0))};
  });
}

// The witnesses in the lanes of the output layer: the hidden outputs weigh
// 0 there, so that each net input is its neuron's bias.
Witness output_delta_witness(Shape shape, const std::vector<DeltaWitness>& rows) {
  const std::size_t I = count(shape.inputs), O = count(shape.outputs);
  std::mt19937 random(seed_of(shape, 22));
  Witness witness{empty_problem(name_of(shape) + " output deltas", shape, 1, 0.5, 0.9), 2, {}, std::nullopt};
  SweepProblem& problem = witness.problem;
  for (float& x : problem.x) x = single(uniform(random, 0.0, 1.0));
  for (float& w : problem.w) w = single(uniform(random, -1.0, 1.0) / static_cast<double>(I));
  for (float& u1 : problem.u1) u1 = single(uniform(random, -1.0, 1.0));
  const std::size_t shift = random() % rows.size();
  for (std::size_t j = 0; j < O; ++j) {
    const DeltaWitness& row = rows[(shift + j) % rows.size()];
    problem.u2[j] = from_bits(row.net_input);
    problem.t[j] = from_bits(row.second);
    const OutputDelta d = output_delta_of(problem.u2[j], problem.t[j]);
    witness.expected.push_back({1, Store::d2, 0, j, 0, output_delta(d)});
  }
  return witness;
}

// A hidden neuron's delta from its output and its error sum, as stored.
struct HiddenDelta {
  float h, sum;
  // h before its rounding.
  double unrounded_h = 0.0;
};

float hidden_delta(const HiddenDelta& d) { return single((1.0 - wide(d.h)) * wide(d.h) * wide(d.sum)); }

// As for the output delta, the first two differ from the plain order only
// where h lies below 2^-6, and by an ulp of double precision.
const std::vector<Order<HiddenDelta>> hidden_delta_orders = {
    {"(1 - h) * (h * sum)", [](const HiddenDelta& d) { return single((1.0 - wide(d.h)) * (wide(d.h) * wide(d.sum))); }},
    {"(1 - h) * sum * h", [](const HiddenDelta& d) { return single((1.0 - wide(d.h)) * wide(d.sum) * wide(d.h)); }},
    {"(1 - h) * h rounded to single",
     [](const HiddenDelta& d) { return single(wide(single((1.0 - wide(d.h)) * wide(d.h))) * wide(d.sum)); }},
    {"h before its rounding",
     [](const HiddenDelta& d) { return single((1.0 - d.unrounded_h) * d.unrounded_h * wide(d.sum)); }},
};

// The output that the hidden delta witnesses take their error sum from:
// its net input and its target; the other outputs' errors are 0.
constexpr float error_sum_net_input = -1.5f;
constexpr float error_sum_target = 0.875f;

// A hidden neuron's net input and its weight to that output, found by a
// search of half a minute's work over 1,200 net inputs from -20 to -5 (each
// one whose output single stays the same for an exponential an ulp either
// way) and every weight from 2^-61 to 2^-59: so small that the output's
// net input stays its bias, and an error sum of the output delta times the
// weight.
const std::vector<DeltaWitness> written_hidden_deltas = {
    {0xc18301f5, 0x216544e7, "(1 - h) * (h * sum)"}, {0xc18301f5, 0x216544e7, "(1 - h) * sum * h"},
    {0xc153e8ef, 0x21268550, "(1 - h) * (h * sum)"}, {0xc153e8ef, 0x21268550, "(1 - h) * sum * h"},
    {0xc0a3ee8c, 0x217c6e53, "(1 - h) * (h * sum)"}, {0xc0f079fe, 0x215e00d3, "(1 - h) * sum * h"},
};

HiddenDelta hidden_delta_of(float net_input, float weight) {
  const float d2 = output_delta(output_delta_of(error_sum_net_input, error_sum_target));
  return {logistic(net_input), single(wide(d2) * wide(weight) + 0.0), unrounded_logistic(net_input)};
}

std::vector<DeltaWitness> hidden_delta_witnesses() {
  std::mt19937 random(7419);
  return delta_witnesses(written_hidden_deltas, hidden_delta_orders, hidden_delta, hidden_delta_of, [&] {
    return std::pair{single(uniform(random, -8.0, -1.0)), single(signed_power(random, -62.0, -59.0))};
  });
}

// The witnesses in the lanes of the hidden layer: the inputs weigh 0, so
// that each net input is its neuron's bias; Eta is 0, so that v stays as it
// is; every output but the first has a target equal to its output.
Witness hidden_delta_witness(Shape shape, const std::vector<DeltaWitness>& rows) {
  const std::size_t H = count(shape.hidden), O = count(shape.outputs);
  std::mt19937 random(seed_of(shape, 23));
  Witness witness{empty_problem(name_of(shape) + " hidden deltas", shape, 1, 0.0, 0.5), 2, {}, std::nullopt};
  SweepProblem& problem = witness.problem;
  for (float& x : problem.x) x = single(uniform(random, 0.0, 1.0));
  for (float& u2 : problem.u2) u2 = error_sum_net_input;
  for (float& t : problem.t) t = logistic(error_sum_net_input);
  problem.t[0] = error_sum_target;
  const std::size_t shift = random() % rows.size();
  for (std::size_t k = 0; k < H; ++k) {
    const DeltaWitness& row = rows[(shift + k) % rows.size()];
    problem.u1[k] = from_bits(row.net_input);
    for (std::size_t j = 0; j < O; ++j) problem.v[j * H + k] = from_bits(row.second);
    const HiddenDelta d = hidden_delta_of(problem.u1[k], problem.v[k]);
    for (int sweep : {1, 2}) witness.expected.push_back({sweep, Store::d1, 0, k, 0, hidden_delta(d)});
  }
  return witness;
}

// A hidden neuron's error sum from the output deltas and its weights to
// the outputs, before the pattern changed them and after.
struct ErrorSum {
  float h;
  std::vector<float> deltas, before, after;
  // The output deltas before their rounding.
  std::vector<double> unrounded_deltas;
};

float error_sum(const ErrorSum& s, const std::vector<float>& v, std::size_t from, std::size_t step) {
  float sum = 0.0f;
  for (std::size_t j = from; j < s.deltas.size(); j += step) sum = single(wide(s.deltas[j]) * wide(v[j]) + wide(sum));
  return sum;
}
float hidden_delta_of(const ErrorSum& s, float sum) { return hidden_delta({s.h, sum}); }
float error_sum_delta(const ErrorSum& s) { return hidden_delta_of(s, error_sum(s, s.after, 0, 1)); }

bool with_two_outputs(const ErrorSum& s) { return s.deltas.size() >= 2; }

// As in the working sums of the forward computation, a fused multiply-add
// of a term is no other order.
const std::vector<Order<ErrorSum>> error_sum_orders = {
    {"v before the pattern's change",
     [](const ErrorSum& s) { return hidden_delta_of(s, error_sum(s, s.before, 0, 1)); }},
    {"the outputs in reverse order",
     [](const ErrorSum& s) {
       float sum = 0.0f;
       for (std::size_t j = s.deltas.size(); j-- > 0;) sum = single(wide(s.deltas[j]) * wide(s.after[j]) + wide(sum));
       return hidden_delta_of(s, sum);
     },
     with_two_outputs},
    {"the sum rounded only at the end",
     [](const ErrorSum& s) {
       double sum = 0.0;
       for (std::size_t j = 0; j < s.deltas.size(); ++j) sum = wide(s.deltas[j]) * wide(s.after[j]) + sum;
       return hidden_delta_of(s, single(sum));
     },
     with_two_outputs},
    {"the products rounded to single",
     [](const ErrorSum& s) {
       float sum = 0.0f;
       for (std::size_t j = 0; j < s.deltas.size(); ++j)
         sum = single(wide(single(wide(s.deltas[j]) * wide(s.after[j]))) + wide(sum));
       return hidden_delta_of(s, sum);
     },
     with_two_outputs},
    {"the output deltas before their rounding",
     [](const ErrorSum& s) {
       float sum = 0.0f;
       for (std::size_t j = 0; j < s.deltas.size(); ++j)
         sum = single(s.unrounded_deltas[j] * wide(s.after[j]) + wide(sum));
       return hidden_delta_of(s, sum);
     }},
    {"two sums of alternate outputs",
     [](const ErrorSum& s) {
       return hidden_delta_of(s, single(wide(error_sum(s, s.after, 0, 2)) + wide(error_sum(s, s.after, 1, 2))));
     },
     with_two_outputs},
};

// A witness of the hidden error sum in every hidden neuron, all alike: the
// outputs' weights, biases and targets drawn until the error sum that the
// pattern's change of v leaves separates every other order.
std::optional<Witness> error_sum_witness(Shape shape) {
  const std::size_t I = count(shape.inputs), H = count(shape.hidden), O = count(shape.outputs);
  std::mt19937 random(seed_of(shape, 24));
  for (int attempt = 0; attempt < 2000; ++attempt) {
    Witness witness{
        empty_problem(name_of(shape) + " hidden error sums", shape, 1, std::exp2(uniform(random, -2.0, 2.0)), 0.9),
        2,
        {},
        std::nullopt};
    SweepProblem& problem = witness.problem;
    std::vector<float> column(I);
    for (float& w : column) w = single(uniform(random, -1.0, 1.0) / static_cast<double>(I));
    const float u1 = single(uniform(random, -2.0, 2.0));
    for (float& x : problem.x) x = single(uniform(random, 0.0, 1.0));
    for (std::size_t k = 0; k < H; ++k) {
      for (std::size_t i = 0; i < I; ++i) problem.w[k * I + i] = column[i];
      problem.u1[k] = u1;
    }
    for (std::size_t j = 0; j < O; ++j) {
      const float v = single(signed_power(random, -8.0, 2.0) / static_cast<double>(H));
      for (std::size_t k = 0; k < H; ++k) problem.v[j * H + k] = v;
      problem.u2[j] = single(uniform(random, -2.0, 2.0));
      problem.t[j] = single(uniform(random, 0.0, 1.0));
    }
    const ReferenceSweep sweep = reference_sweep(problem, 1);
    ErrorSum s{sweep.after.h[0][0], sweep.after.d2[0], {}, {}, {}};
    for (std::size_t j = 0; j < O; ++j) {
      s.before.push_back(problem.v[j * H]);
      s.after.push_back(sweep.after.v[0][j]);
      s.unrounded_deltas.push_back(unrounded_output_delta(sweep.after, j));
    }
    if (!separates_all(error_sum_orders, error_sum_delta, s)) continue;
    for (std::size_t k = 0; k < H; ++k) witness.expected.push_back({1, Store::d1, 0, k, 0, error_sum_delta(s)});
    expect_bites(problem.name, error_sum_orders, error_sum_delta, s);
    return witness;
  }
  ADD_FAILURE() << name_of(shape) << ": no witness of the hidden error sum found";
  return std::nullopt;
}

// --- sumerror -----------------------------------------------------------------------------------

// The errors of every pattern, pattern by pattern, and their count a pattern.
struct Errors {
  std::size_t outputs;
  std::vector<float> e;
};

double square(float e) { return wide(single(wide(e) * wide(e))); }

// The squares added in output order, pattern after pattern, from 0; halved.
double sumerror_of(const Errors& errors) {
  double sum = 0.0;
  for (float e : errors.e) sum = sum + square(e);
  return sum * 0.5;
}

// The squares of the outputs [from, end) of each pattern, summed from 0
// first, and each such sum added in turn.
double sumerror_by_parts(const Errors& errors, std::size_t part) {
  double sum = 0.0;
  for (std::size_t p = 0; p < errors.e.size(); p += errors.outputs) {
    for (std::size_t from = 0; from < errors.outputs; from += part) {
      double partial = 0.0;
      for (std::size_t j = from; j < from + part && j < errors.outputs; ++j)
        partial = partial + square(errors.e[p + j]);
      sum = sum + partial;
    }
  }
  return sum * 0.5;
}

bool with_two_errors(const Errors& errors) { return errors.outputs >= 2; }
bool with_three_errors(const Errors& errors) { return errors.outputs >= 3; }

const std::vector<Order<Errors, double>> sumerror_orders = {
    {"the squares unrounded",
     [](const Errors& errors) {
       double sum = 0.0;
       for (float e : errors.e) sum = sum + wide(e) * wide(e);
       return sum * 0.5;
     }},
    {"each pattern's outputs in reverse order",
     [](const Errors& errors) {
       double sum = 0.0;
       for (std::size_t p = 0; p < errors.e.size(); p += errors.outputs)
         for (std::size_t j = errors.outputs; j-- > 0;) sum = sum + square(errors.e[p + j]);
       return sum * 0.5;
     },
     with_two_errors},
    {"each pattern's squares summed first",
     [](const Errors& errors) { return sumerror_by_parts(errors, errors.outputs); }, with_two_errors},
    {"the squares of each half of a pattern's outputs summed first",
     [](const Errors& errors) { return sumerror_by_parts(errors, (errors.outputs + 1) / 2); }, with_three_errors},
    {"summed in single precision",
     [](const Errors& errors) {
       float sum = 0.0f;
       for (float e : errors.e) sum = single(wide(sum) + square(e));
       return wide(sum) * 0.5;
     }},
};

// Three patterns whose errors' squares span some seventy binades, drawn
// until their sum separates every other order; Eta is 0, so that every
// sweep's sumerror is the first's; the hidden outputs weigh 0, so that
// each output is the logistic of its bias.
std::optional<Witness> sumerror_witness(Shape shape) {
  const std::size_t O = count(shape.outputs);
  constexpr int patterns = 3;
  std::mt19937 random(seed_of(shape, 25));
  for (int attempt = 0; attempt < 2000; ++attempt) {
    Witness witness{empty_problem(name_of(shape) + " sumerror", shape, patterns, 0.0, 0.9), 2, {}, std::nullopt};
    SweepProblem& problem = witness.problem;
    for (float& x : problem.x) x = single(uniform(random, 0.0, 1.0));
    for (float& w : problem.w) w = single(uniform(random, -1.0, 1.0));
    for (float& u2 : problem.u2) u2 = single(uniform(random, -2.0, 2.0));
    Errors errors{O, {}};
    for (std::size_t p = 0; p < patterns; ++p) {
      for (std::size_t j = 0; j < O; ++j) {
        const float o = logistic(problem.u2[j]);
        const float t = single(wide(o) + signed_power(random, -36.0, 3.0));
        problem.t[p * O + j] = t;
        errors.e.push_back(single(wide(t) - wide(o)));
      }
    }
    if (!separates_all(sumerror_orders, sumerror_of, errors)) continue;
    witness.sumerror = sumerror_of(errors);
    expect_bites(problem.name, sumerror_orders, sumerror_of, errors);
    return witness;
  }
  ADD_FAILURE() << name_of(shape) << ": no witness of sumerror found";
  return std::nullopt;
}

TEST(OrderWitnesses, TheOutputDelta) {
  const std::vector<DeltaWitness> rows = output_delta_witnesses();
  for (const Shape& shape : shapes) {
    expect_the_plain_bits(output_delta_witness(shape, rows));
    if (HasFailure()) return;
  }
}

TEST(OrderWitnesses, TheHiddenErrorSum) {
  for (const Shape& shape : shapes) {
    const std::optional<Witness> witness = error_sum_witness(shape);
    if (!witness) return;
    expect_the_plain_bits(*witness);
    if (HasFailure()) return;
  }
}

TEST(OrderWitnesses, TheHiddenDelta) {
  const std::vector<DeltaWitness> rows = hidden_delta_witnesses();
  for (const Shape& shape : shapes) {
    expect_the_plain_bits(hidden_delta_witness(shape, rows));
    if (HasFailure()) return;
  }
}

TEST(OrderWitnesses, Sumerror) {
  for (const Shape& shape : shapes) {
    const std::optional<Witness> witness = sumerror_witness(shape);
    if (!witness) return;
    expect_the_plain_bits(*witness);
    if (HasFailure()) return;
  }
}

}  // namespace
