#pragma once

#include <cstddef>

namespace qvdata {

// The training parameter file's settings when none is given.
constexpr double default_eta = 0.5;
constexpr double default_alpha = 0.9;
constexpr double default_rms_error = 0.1;

// Hidden neurons: as many as inputs and outputs together.
std::size_t default_hidden(std::size_t inputs, std::size_t outputs);

// The Error Tolerance for a root-mean-square output error: sumerror is half
// the sum of the squared errors of every pattern and output. Rounded to six
// significant digits, as the parameter file shows it.
double tolerance_for(double rms_error, std::size_t patterns, std::size_t outputs);

}  // namespace qvdata
