/*
 * Numbers the trials of a search space and judges whether the space can be searched. No table of
 * trials is kept: trial works out a trial's values from its number alone, and trials_of_setting
 * goes the other way, so both must keep the same order. Both count on a space that space_fault
 * accepts, since empty lists or 0 starts would make trial divide by zero.
 */
#include "data/tune/search_space.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace data::tune {

Trial trial(const SearchSpace& space, std::size_t number) {
  // The index is read like a number with mixed digits, start last. In default_space trial 29 has
  // index 28: setting index 9, start 2, Alpha 0.9 (9 % 2 = 1), Eta 0.1 (4 % 3 = 1) and hidden 8 (4
  // / 3 = 1).
  const std::size_t index = number - 1;
  const std::size_t setting = index / space.starts;
  const std::size_t alphas = space.alpha.size();
  const std::size_t etas = space.eta.size();
  Trial t;
  t.number = number;
  t.setting = setting + 1;
  t.start = index % space.starts + 1;
  t.values.alpha = space.alpha[setting % alphas];
  t.values.eta = space.eta[setting / alphas % etas];
  // The leading digit needs no remainder: it stays in range while number is between 1 and
  // trials().
  t.values.hidden = space.hidden[setting / alphas / etas];
  return t;
}

std::vector<std::size_t> trials_of_setting(const SearchSpace& space, std::size_t setting) {
  std::vector<std::size_t> numbers;
  // With 3 starts, setting 10 gives 28, 29 and 30.
  for (std::size_t s = 0; s < space.starts; ++s) numbers.push_back((setting - 1) * space.starts + s + 1);
  return numbers;
}

std::optional<std::string> space_fault(const SearchSpace& space) {
  if (space.hidden.empty() || space.eta.empty() || space.alpha.empty())
    return "the lists of hidden counts, Eta and Alpha may not be empty";
  for (std::int32_t h : space.hidden)
    if (h < 1) return "a hidden count is at least 1";
  // Written as a negation so that a NaN, which fails every comparison, is refused too.
  for (double x : space.eta)
    if (!(x > 0)) return "Eta is greater than 0";
  for (double x : space.alpha)
    if (!(x >= 0)) return "Alpha is at least 0";
  if (space.starts < 1) return "a search needs at least 1 start";
  if (space.budgets.empty()) return "a search needs at least one budget";
  for (std::size_t b = 0; b < space.budgets.size(); ++b) {
    if (space.budgets[b] < 1) return "a budget is at least 1 sweep";
    // Equal budgets are refused as well; they would share one result file name per trial.
    if (b > 0 && space.budgets[b] <= space.budgets[b - 1]) return "the budgets must grow from one to the next";
  }
  if (space.checkpoint < 1) return "--checkpoint is at least 1 sweep";
  if (space.patience < space.checkpoint) return "--patience is at least one checkpoint's sweeps";
  if (space.factor < 2) return "--factor is at least 2";
  if (!(space.validation > 0 && space.validation < 1)) return "--validation takes a fraction between 0 and 1";
  // Trial numbers and the per-trial files must stay countable.
  const double trials = static_cast<double>(space.hidden.size()) * static_cast<double>(space.eta.size()) *
                        static_cast<double>(space.alpha.size()) * static_cast<double>(space.starts);
  // The product is taken in double because std::size_t could wrap round to a small count. Exactly
  // 1000000 trials still pass.
  if (trials > 1'000'000) return "a search of more than 1000000 trials";
  return std::nullopt;
}

// Gives 3 * 3 * 2 = 18 settings and, with 3 starts, 54 trials. The tolerance keeps its default,
// never.
SearchSpace default_space() {
  SearchSpace space;
  space.hidden = {4, 8, 16};
  space.eta = {0.03, 0.1, 0.3};
  space.alpha = {0.5, 0.9};
  space.starts = 3;
  space.budgets = {100, 300, 1000, 3000};
  space.patience = 300;
  space.checkpoint = 10;
  space.factor = 3;
  space.validation = 0.2;
  space.seed = 1;
  return space;
}

}  // namespace data::tune
