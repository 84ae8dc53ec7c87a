#include "data/training_defaults.h"

#include <algorithm>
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

double overlap_sumerror(const std::vector<std::vector<float>>& sample, std::size_t inputs, std::size_t patterns) {
  const std::size_t n = sample.size();
  if (n < 2) return 0.0;
  double sum = 0.0;
  for (std::size_t a = 0; a < n; ++a) {
    std::size_t nearest = a;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (std::size_t b = 0; b < n; ++b) {
      if (b == a) continue;
      const double d = squared_distance(sample[a], sample[b], 0, inputs);
      if (d < nearest_distance) {
        nearest_distance = d;
        nearest = b;
      }
    }
    sum += squared_distance(sample[a], sample[nearest], inputs, sample[a].size());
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
