#include "data/training_defaults.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace data {
namespace {

// The rows the overlap is measured on, at most: 2000^2 distances are
// milliseconds, a table of 10^5 rows' would be minutes.
constexpr std::size_t most_rows_compared = 2000;

double squared_distance(const std::vector<float>& a, const std::vector<float>& b, std::size_t from, std::size_t to) {
  double sum = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  return sum;
}

}  // namespace

std::size_t default_hidden(std::size_t inputs, std::size_t outputs) {
  constexpr std::size_t fewest = 8;
  return std::max(inputs + outputs, fewest);
}

std::vector<std::size_t> overlap_sample(std::size_t patterns) {
  if (patterns < 2) return {};
  const std::size_t step = (patterns + most_rows_compared - 1) / most_rows_compared;
  std::vector<std::size_t> rows;
  for (std::size_t r = 0; r < patterns; r += step) rows.push_back(r);
  return rows;
}

namespace {

// The rows of the sample other than `a`, nearest first: ties to the earlier.
std::vector<std::size_t> nearest_rows(const std::vector<std::vector<float>>& sample, std::size_t a, std::size_t inputs,
                                      std::size_t count) {
  std::vector<std::pair<double, std::size_t>> by_distance;
  by_distance.reserve(sample.size() - 1);
  for (std::size_t b = 0; b < sample.size(); ++b)
    if (b != a) by_distance.emplace_back(squared_distance(sample[a], sample[b], 0, inputs), b);
  count = std::min(count, by_distance.size());
  std::partial_sort(by_distance.begin(), by_distance.begin() + static_cast<std::ptrdiff_t>(count), by_distance.end());
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < count; ++i) rows.push_back(by_distance[i].second);
  return rows;
}

// Solves (m + ridge I) x = b for the symmetric positive semidefinite m of
// order n, row by row in `m`, by Cholesky's factors; the ridge keeps a
// plane through rows that lie in a lower dimension determined.
std::vector<double> solved(std::vector<double> m, std::vector<double> b, std::size_t n) {
  double trace = 0.0;
  for (std::size_t i = 0; i < n; ++i) trace += m[i * n + i];
  const double ridge = 1e-9 * std::max(trace / static_cast<double>(n), 1e-300);
  for (std::size_t i = 0; i < n; ++i) m[i * n + i] += ridge;
  for (std::size_t j = 0; j < n; ++j) {
    double d = m[j * n + j];
    for (std::size_t k = 0; k < j; ++k) d -= m[j * n + k] * m[j * n + k];
    m[j * n + j] = std::sqrt(std::max(d, ridge));
    for (std::size_t i = j + 1; i < n; ++i) {
      double v = m[i * n + j];
      for (std::size_t k = 0; k < j; ++k) v -= m[i * n + k] * m[j * n + k];
      m[i * n + j] = v / m[j * n + j];
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = 0; k < i; ++k) b[i] -= m[i * n + k] * b[k];
    b[i] /= m[i * n + i];
  }
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t k = i + 1; k < n; ++k) b[i] -= m[k * n + i] * b[k];
    b[i] /= m[i * n + i];
  }
  return b;
}

// The squared differences between row a's targets and those of the plane
// through `near`, fitted by least squares.
double squared_miss_of_plane(const std::vector<std::vector<float>>& sample, std::size_t a,
                             const std::vector<std::size_t>& near, std::size_t inputs) {
  const std::size_t n = inputs + 1;  // the inputs' coefficients, then the constant
  auto x = [&](std::size_t row, std::size_t i) { return i < inputs ? static_cast<double>(sample[row][i]) : 1.0; };
  std::vector<double> normal(n * n, 0.0);
  for (std::size_t row : near)
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t k = 0; k < n; ++k) normal[i * n + k] += x(row, i) * x(row, k);
  double sum = 0.0;
  for (std::size_t t = inputs; t < sample[a].size(); ++t) {
    std::vector<double> moments(n, 0.0);
    for (std::size_t row : near)
      for (std::size_t i = 0; i < n; ++i) moments[i] += x(row, i) * static_cast<double>(sample[row][t]);
    const std::vector<double> plane = solved(normal, moments, n);
    double fitted = 0.0;
    for (std::size_t i = 0; i < n; ++i) fitted += plane[i] * x(a, i);
    const double miss = static_cast<double>(sample[a][t]) - fitted;
    sum += miss * miss;
  }
  return sum;
}

// The most inputs for which the plane of the neighbours is fitted: its
// cost grows as their cube.
constexpr std::size_t most_inputs_of_a_plane = 30;

}  // namespace

double overlap_sumerror(const std::vector<std::vector<float>>& sample, std::size_t inputs, std::size_t patterns,
                        bool classes) {
  const std::size_t n = sample.size();
  if (n < 2) return 0.0;
  const std::size_t plane_rows = 2 * (inputs + 1) + 2;
  const bool planes = !classes && inputs <= most_inputs_of_a_plane && n > plane_rows;
  double sum = 0.0;
  for (std::size_t a = 0; a < n; ++a) {
    const std::vector<std::size_t> near = nearest_rows(sample, a, inputs, planes ? plane_rows : 1);
    sum += planes ? squared_miss_of_plane(sample, a, near, inputs)
                  : squared_distance(sample[a], sample[near.front()], inputs, sample[a].size());
  }
  return sum / 4.0 * static_cast<double>(patterns) / static_cast<double>(n);
}

double tolerance_for(double rms_error, double overlap, std::size_t patterns, std::size_t outputs) {
  double tolerance =
      rms_error * rms_error * static_cast<double>(patterns) * static_cast<double>(outputs) / 2.0 + overlap;
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", tolerance);
  return std::strtod(text, nullptr);
}

}  // namespace data
