#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/column_plan.h"
#include "data/import_request.h"
#include "toolkit/scaling.h"

namespace data {

// The lines an import prints once its files are written, each after
// "qvdata: ". Those of every column go to a LineOut one by one, so that a
// table of many columns never holds them all.
using LineOut = std::function<void(const std::string& line)>;

// "3 classes, one output neuron each: setosa, versicolor, virginica".
std::string classes_line(const std::vector<std::string>& classes);

// "held out 30 of 150 rows as the test rows, with seed 1".
std::string held_out_line(std::size_t test_rows, std::size_t rows, std::uint64_t seed);

// "scaled input 1 (width): (value - 4.3) / 3.4", one for each input and
// target, or the other import's factors.
void scale_lines(const ImportRequest& request, const ColumnPlan& plan, const toolkit::Scaling& scaling,
                 const LineOut& out);

// "text input 2 (island): 3 input neurons, one for each category: 'Biscoe',
// 'Dream', 'Torgersen'", one for each text column.
void category_lines(const ColumnPlan& plan, const LineOut& out);

// "Error Tolerance 1.842: a root-mean-square output error of 0.07, plus 0.96
// for the rows whose nearest row has other targets" (with classes; for
// numeric targets, the scatter of the rows about their nearest rows).
std::string tolerance_line(double tolerance, double rms_error, double overlap, bool classes);

// "Error Tolerance 5, as given".
std::string given_tolerance_line(double tolerance);

// "wrote t.Pat (6 patterns), t.Par, t_test.dat (2 datasets), t_test.Par and
// t.qvdata".
std::string wrote_line(const std::vector<std::string>& paths, std::size_t patterns, std::size_t datasets);

}  // namespace data
