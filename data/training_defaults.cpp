#include "data/training_defaults.h"

#include <cstdio>
#include <cstdlib>

namespace qvdata {

std::size_t default_hidden(std::size_t inputs, std::size_t outputs) { return inputs + outputs; }

double tolerance_for(double rms_error, std::size_t patterns, std::size_t outputs) {
  double tolerance = rms_error * rms_error * static_cast<double>(patterns) * static_cast<double>(outputs) / 2.0;
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", tolerance);
  return std::strtod(text, nullptr);
}

}  // namespace qvdata
