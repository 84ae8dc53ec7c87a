/*
 * Makes the lines that report an import, from values the caller has already worked out. A line
 * that comes once is returned as a string; the lines about columns go to the LineOut as soon as
 * each is made. Nothing is kept between calls, so the functions can be called in any order.
 */
#include "data/import_report.h"

#include <algorithm>

#include "toolkit/counted.h"
#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"

namespace data {

using toolkit::counted;

std::string classes_line(const std::vector<std::string>& classes) {
  // Names with a comma in them are told apart in apostrophes.
  const bool apart = std::any_of(classes.begin(), classes.end(),
                                 [](const std::string& c) { return c.find(',') != std::string::npos; });
  // One name with a comma puts all of them in apostrophes: "a,b" and "c" are listed as 'a,b', 'c'.
  std::string list;
  for (std::size_t k = 0; k < classes.size(); ++k)
    list += (k == 0 ? "" : ", ") + (apart ? toolkit::echoed(classes[k]) : toolkit::name_shown(classes[k]));
  return counted(classes.size(), "class") + ", one output neuron each: " + list;
}

std::string held_out_line(std::size_t test_rows, std::size_t rows, std::uint64_t seed) {
  return "held out " + std::to_string(test_rows) + " of " + counted(rows, "row") + " as the test rows, with seed " +
         std::to_string(seed);
}

void scale_lines(const ImportRequest& request, const ColumnPlan& plan, const toolkit::Scaling& scaling,
                 const LineOut& out) {
  if (!scaling.scaled()) return;
  // Factors taken from another import are named by their file in a single line, in place of a rule
  // for each column.
  if (request.scale_from) {
    out("scaled by the factors of " + *request.scale_from);
    return;
  }
  // `values` holds column indexes from 0, while the lines count columns from 1: index 2 is shown
  // as 3.
  for (std::size_t c : plan.values) {
    const ColumnPlan::Column& column = plan.columns[c];
    const bool input = column.role == toolkit::ImportRecord::Role::input;
    const std::string name =
        column.name != default_column_name(c + 1) ? " (" + toolkit::name_shown(column.name) + ")" : "";
    // Text columns have no scaling rule to show; category_lines reports the text inputs.
    if (column.text) continue;
    out(std::string("scaled ") + (input ? "input " : "target ") + std::to_string(c + 1) + name + ": " +
        scaling.rule(column));
  }
}

void category_lines(const ColumnPlan& plan, const LineOut& out) {
  // The inputs stand first in `values`. With inputs = 2 and values = {0, 3, 4}, columns 1 and 4 of
  // the table are looked at and column 5 is not.
  for (std::size_t k = 0; k < plan.inputs; ++k) {
    const std::size_t c = plan.values[k];
    const ColumnPlan::Column& column = plan.columns[c];
    if (!column.text) continue;
    const std::string name =
        column.name != default_column_name(c + 1) ? " (" + toolkit::name_shown(column.name) + ")" : "";
    std::string list;
    for (const std::string& category : column.categories)
      list += (list.empty() ? "" : ", ") + toolkit::echoed(category);
    // The missing value comes last and without apostrophes, which tells it from a category whose
    // text happens to be the same.
    if (column.missing_category) list += std::string(list.empty() ? "" : ", ") + "a missing value";
    out("text input " + std::to_string(c + 1) + name + ": " + counted(column.neurons(), "input neuron") +
        ", one for each category: " + list);
  }
}

std::string tolerance_line(double tolerance, double rms_error, double overlap, bool classes) {
  const std::string why = classes ? " for the rows whose nearest row has other targets"
                                  : " for the scatter of the rows about their nearest rows";
  // An overlap of 0 ends the line after the root-mean-square error, without a reason.
  return "Error Tolerance " + toolkit::shortest(tolerance) + ": a root-mean-square output error of " +
         toolkit::shortest(rms_error) + (overlap > 0 ? ", plus " + toolkit::approximately(overlap) + why : "");
}

std::string given_tolerance_line(double tolerance) {
  return "Error Tolerance " + toolkit::shortest(tolerance) + ", as given";
}

std::string wrote_line(const std::vector<std::string>& paths, std::size_t patterns, std::size_t datasets) {
  std::string line = "wrote ";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The first path is tested for before the last, so a single path gets no "and"; three give "a,
    // b and c".
    line += i == 0 ? "" : i + 1 == paths.size() ? " and " : ", ";
    line += paths[i];
    // The end of the name decides which count follows, case included: t.Pat gets the patterns,
    // t_test.dat the datasets, and t_test.Par none.
    if (paths[i].ends_with(".Pat")) line += " (" + counted(patterns, "pattern") + ")";
    if (paths[i].ends_with("_test.dat")) line += " (" + counted(datasets, "dataset") + ")";
  }
  return line;
}

}  // namespace data
