#pragma once

#include <cstddef>
#include <vector>

namespace data {

// The training parameter file's settings when none is given, chosen by
// measurement (the README's "Defaults that train" tells how).
constexpr double default_eta = 0.1;
constexpr double default_alpha = 0.5;
// The root-mean-square output error the default tolerance stands for, on
// top of the overlap of the training rows: with classes, and with numeric
// targets (whose error is the table's own, so a closer fit pays).
constexpr double default_class_rms_error = 0.07;
constexpr double default_target_rms_error = 0.02;

// Hidden neurons when none is given: inputs and outputs together, and at
// least 8.
std::size_t default_hidden(std::size_t inputs, std::size_t outputs);

// What the overlap of the training rows puts under the sumerror of any
// network. Where rows of one place in the inputs have other targets
// (classes that overlap, noisy values), no fit can come closer.
//
// With classes: a quarter of the sum, over the rows, of the squared
// differences between a row's targets and those of its nearest row in the
// inputs (two rows drawn at one place differ by twice what the best fit
// misses on average).
//
// With numeric targets, whose rows' neighbours differ by the slope of the
// function as much as by its noise: a quarter of the sum of the squared
// differences between a row's targets and those of the plane fitted by
// least squares through its 2 (inputs + 1) + 2 nearest other rows, so that
// the slope between neighbours counts for nothing. With more than 30
// inputs, or too few rows for such a plane, the nearest row's targets as
// with classes.
//
// Nearness is the squared distance of the inputs, ties to the earlier row.
// Tables of more than 2000 rows are sampled evenly: `overlap_sample` gives
// the patterns measured, and `sample` holds their values (inputs, then
// targets) in that order.
std::vector<std::size_t> overlap_sample(std::size_t patterns);
double overlap_sumerror(const std::vector<std::vector<float>>& sample, std::size_t inputs, std::size_t patterns,
                        bool classes);

// The Error Tolerance: sumerror is half the sum of the squared errors of
// every pattern and output, so a root-mean-square error `rms_error` on
// every output is rms_error^2 * patterns * outputs / 2; the overlap (none
// when it is 0) comes on top. Rounded to six significant digits, as the
// parameter file shows it.
double tolerance_for(double rms_error, double overlap, std::size_t patterns, std::size_t outputs);

}  // namespace data
