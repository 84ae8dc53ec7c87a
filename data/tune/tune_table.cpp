/*
 * Turns the state of a search into three texts: the table of its trials, the curves of their
 * checkpoints and their running times. All three walk state.last, which holds one pointer per
 * trial and null for a trial without a result. The table gathers its cells as strings under a
 * heading row and lays them out last, so both formats start from the same cells. A trial without a
 * result still gets a table row, while the curves and the times pass over it.
 */
#include "data/tune/tune_table.h"

#include <algorithm>
#include <cstdio>

#include "data/tune/result_file.h"
#include "toolkit/number_text.h"
#include "toolkit/tsv_text.h"

namespace data::tune {
namespace {

// Fixed-point text, so 12.5 with 3 digits gives 12.500. The buffer holds 63 characters and
// snprintf cuts what is longer, so this suits values of ordinary size such as shares and seconds.
std::string decimals(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

std::string laid_out(const std::vector<std::vector<std::string>>& rows, TableFormat format) {
  std::string text;
  if (format == TableFormat::tsv) {
    for (const auto& row : rows) {
      for (std::size_t c = 0; c < row.size(); ++c) text += (c ? "\t" : "") + toolkit::tsv_field(row[c]);
      text += "\n";
    }
    return text;
  }
  // The heading row sets the number of columns: there must be at least one row, and none may be
  // longer than the first.
  std::vector<std::size_t> width(rows.front().size(), 0);
  for (const auto& row : rows)
    for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], row[c].size());
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // Pads to the column's width and two spaces more: "12" in a column 5 wide is followed by 5
      // spaces. An empty last cell would leave these at the line's end, so they are stripped
      // below.
      if (c + 1 < row.size()) line += std::string(width[c] - row[c].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

}  // namespace

std::string tune_table(const SearchSpace& space, const SearchState& state, bool classes,
                       const std::vector<std::string>& targets, TableFormat format) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> heading = {"trial",  "hidden", "eta",        "alpha",           "start",
                                      "budget", "sweeps", "best_sweep", "validation_error"};
  if (classes) heading.push_back("accuracy");
  for (const std::string& name : targets) heading.push_back("rmse " + name);
  for (const char* last : {"sumerror", "end", "chosen"}) heading.push_back(last);
  rows.push_back(heading);
  for (std::size_t t = 1; t <= space.trials(); ++t) {
    const Trial trial = tune::trial(space, t);
    // Trials count from 1 and state.last from 0, so it needs an entry for every trial of the
    // space.
    const TrialResult* r = state.last[t - 1];
    std::vector<std::string> row = {std::to_string(t), std::to_string(trial.values.hidden),
                                    toolkit::shortest(trial.values.eta), toolkit::shortest(trial.values.alpha),
                                    std::to_string(trial.start)};
    if (!r) {
      // Only the five cells known before a run are there. With two numeric targets the heading has
      // 14 cells, so nine dashes are added, and the last two of them become "unfinished" and an
      // empty mark.
      row.resize(heading.size(), "-");
      row[heading.size() - 2] = "unfinished";
      row.back() = "";
      rows.push_back(row);
      continue;
    }
    row.push_back(std::to_string(r->budget));
    row.push_back(std::to_string(r->sweeps));
    row.push_back(std::to_string(r->best_sweep));
    row.push_back(toolkit::with_digits(r->best.error, 6));
    if (classes) row.push_back(decimals(r->best.accuracy, 4));
    // The cells must follow the heading's order, with one rmse for each name in targets, or the
    // later cells stand under the wrong headings.
    for (double x : r->best.rmse) row.push_back(toolkit::with_digits(x, 6));
    row.push_back(r->sumerror ? toolkit::with_digits(*r->sumerror, 7) : "-");
    row.push_back(end_word(r->end));
    // The mark waits for a complete search, whatever state.chosen holds before that.
    row.push_back(state.complete && t == state.chosen ? "*" : "");
    rows.push_back(row);
  }
  return laid_out(rows, format);
}

std::string tune_curves(const SearchState& state) {
  std::string text = "# trial\tsweep\tvalidation_error\n";
  bool first = true;
  for (const TrialResult* r : state.last) {
    if (!r) continue;
    // The gap goes before each block but the first, so a trial without a result leaves no empty
    // block. A block's place can therefore differ from its trial: if trial 2 has no result, trial
    // 3 follows trial 1 directly, and the first column tells them apart.
    if (!first) text += "\n\n";
    first = false;
    for (const CheckPoint& c : r->curve)
      text +=
          std::to_string(r->trial) + "\t" + std::to_string(c.sweep) + "\t" + toolkit::with_digits(c.error, 9) + "\n";
  }
  return text;
}

std::string tune_times(const SearchState& state) {
  std::string text = "# trial\tseconds\n";
  for (const TrialResult* r : state.last)
    if (r) text += std::to_string(r->trial) + "\t" + decimals(r->seconds, 3) + "\n";
  return text;
}

}  // namespace data::tune
