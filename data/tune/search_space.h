#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace data::tune {

// One setting of the network and its training.
struct Setting {
  std::int32_t hidden = 0;
  double eta = 0.0;
  double alpha = 0.0;
};

// How a trial's Error Tolerance is chosen: -1 (the run never converges and
// early stopping alone ends it), a value given, or the import's own rule
// applied to the trial's training rows.
struct ToleranceChoice {
  enum class Kind { never, value, import_rule };
  Kind kind = Kind::never;
  double value = -1.0;
};

// What a search tries, and how far: every hidden count, Eta and Alpha
// together, each from `starts` starting weights, halved over `budgets`.
struct SearchSpace {
  std::vector<std::int32_t> hidden;
  std::vector<double> eta;
  std::vector<double> alpha;
  std::size_t starts = 0;
  std::vector<std::int32_t> budgets;  // sweeps, ascending
  std::int32_t patience = 0;          // sweeps without a gain that end a trial
  std::int32_t checkpoint = 0;        // sweeps between two measurements of the validation error
  std::size_t factor = 0;             // one setting in `factor` goes on to the next budget
  ToleranceChoice tolerance;
  double validation = 0.0;  // the fraction of each class's training rows held out
  std::uint64_t seed = 0;   // of the validation rows' draw

  std::size_t settings() const { return hidden.size() * eta.size() * alpha.size(); }
  std::size_t trials() const { return settings() * starts; }
};

// A trial: one setting and one start. Trials are numbered from 1 in the
// order hidden, Eta, Alpha, start, the last varying fastest; settings from
// 1 in the same order.
struct Trial {
  std::size_t number = 0;
  std::size_t setting = 0;
  std::size_t start = 0;  // from 1
  Setting values;
};

Trial trial(const SearchSpace& space, std::size_t number);
// The trials of setting `setting`, its starts in order.
std::vector<std::size_t> trials_of_setting(const SearchSpace& space, std::size_t setting);

// Why a search space cannot be searched (an empty list, a count of 0,
// budgets not ascending, ...), or nothing.
std::optional<std::string> space_fault(const SearchSpace& space);

// The search space of a tune given no options, measured on the iris example
// and on tables of the project's own.
SearchSpace default_space();

}  // namespace data::tune
