#pragma once

// The forward pass written out plainly, independent of the programs' code:
// each term formed in double from exactly widened singles, each working sum a
// single store rounded after every term, each neuron's output the logistic
// 1/(1 + exp(-s)) in double, stored in single.

#include <cmath>
#include <cstddef>
#include <vector>

namespace test_support {

inline float reference_logistic(float net_input) {
  return static_cast<float>(1.0 / (1.0 + std::exp(-1.0 * static_cast<double>(net_input))));
}

// Fills h (hidden neurons) and o (output neurons) for the first `inputs`
// values of x; the
// weights are read through w(i, k), v(k, j), u1(k) and u2(j), counting from 0.
template <class W, class V, class U1, class U2>
void reference_forward_pass(const std::vector<float>& x, int inputs, int hidden, int outputs, W w, V v, U1 u1, U2 u2,
                            std::vector<float>& h, std::vector<float>& o) {
  auto term = [](float a, float b, float sum) {
    return static_cast<float>(static_cast<double>(a) * static_cast<double>(b) + static_cast<double>(sum));
  };
  h.assign(static_cast<std::size_t>(hidden), 0.0f);
  o.assign(static_cast<std::size_t>(outputs), 0.0f);
  for (std::size_t k = 0; k < h.size(); ++k) {
    float sum = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(inputs); ++i) sum = term(x.at(i), w(i, k), sum);
    sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(u1(k)));
    h[k] = reference_logistic(sum);
  }
  for (std::size_t j = 0; j < o.size(); ++j) {
    float sum = 0.0f;
    for (std::size_t k = 0; k < h.size(); ++k) sum = term(h[k], v(k, j), sum);
    sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(u2(j)));
    o[j] = reference_logistic(sum);
  }
}

}  // namespace test_support
