/*
 * Turns an import's files into the rows a search uses: it checks the parameter file against the
 * import record, reads the patterns, and splits them into rows to train on and rows to validate
 * with. The split is drawn from the fraction and the seed passed in, so a resumed search, a replay
 * and a cluster's task can derive it anew from the recorded space. Failures come back as text for
 * the caller to print. The Error Tolerance is worked out afterwards, from the training part alone.
 */
#include "data/tune/tune_rows.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>

#include "data/row_split.h"
#include "data/training_defaults.h"
#include "data/tune/search_space.h"
#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"
#include "train/pattern_file.h"
#include "train/training_units.h"

namespace data::tune {
namespace {

// Runs the program's reads of `file` on `unit`: why they would end the run,
// or nothing.
std::optional<std::string> read_fails(int unit, const std::string& path, const std::function<void()>& reads) {
  // A failed connection leaves nothing to disconnect; after a good one the unit is disconnected
  // whether or not the reads fail.
  if (std::optional<record_io::StatementFailure> failure = record_io::connect_for_inspection(unit, path))
    return path + ": " + failure->words;
  std::optional<record_io::StatementFailure> failure = record_io::run_inspected(reads);
  record_io::disconnect(unit);
  if (failure) return path + ": Quendar would stop with \"" + failure->words + "\"";
  return std::nullopt;
}

// Among equal targets the first wins: 0.1, 0.9, 0.9 gives class 1.
std::size_t largest_target(const train::PatternSet& patterns, std::size_t p) {
  std::span<const float> t = patterns.targets(p);
  return static_cast<std::size_t>(std::max_element(t.begin(), t.end()) - t.begin());
}

}  // namespace

// Row r of the new set is row training[r] of the whole: with training {0, 2, 5}, pattern 5 becomes
// row 2.
train::PatternSet TuneRows::training_patterns() const {
  train::PatternSet set(static_cast<std::int32_t>(training.size()), settings.shape);
  for (std::size_t r = 0; r < training.size(); ++r) {
    std::ranges::copy(patterns.inputs(training[r]), set.inputs(r).begin());
    std::ranges::copy(patterns.targets(training[r]), set.targets(r).begin());
  }
  return set;
}

// "runs/iris" gives "runs"; "iris" has an empty parent path and gives ".".
std::string directory_of(const std::string& name) {
  std::string directory = std::filesystem::path(name).parent_path().string();
  return directory.empty() ? "." : directory;
}

std::string in_directory_of(const std::string& name, const std::string& file) {
  return (std::filesystem::path(directory_of(name)) / file).string();
}

std::variant<TuneRows, std::string> read_tune_rows(const std::string& name, double fraction, std::uint64_t seed) {
  TuneRows rows;
  toolkit::ReadRecord read = toolkit::read_import_record(name + ".qvdata");
  if (!read.record) return name + ".qvdata: " + read.error;
  rows.record = std::move(*read.record);
  const std::string parameter_path = name + ".Par";
  if (auto why =
          read_fails(train::parameter_unit, parameter_path, [&] { train::read_parameter_records(rows.settings); }))
    return *why;
  // Only inputs and outputs must agree with the record; the hidden count is left out, as the
  // trials vary it.
  const network::NetworkShape shape = rows.settings.shape;
  if (shape.inputs != rows.record.shape.inputs || shape.outputs != rows.record.shape.outputs)
    return parameter_path + " gives " + std::to_string(shape.inputs) + " inputs and " + std::to_string(shape.outputs) +
           " outputs, but " + name + ".qvdata " + std::to_string(rows.record.shape.inputs) + " and " +
           std::to_string(rows.record.shape.outputs);
  // Tested before the count sizes the pattern set, so zero and negative counts end here too.
  if (rows.settings.patterns < 2) return parameter_path + " gives fewer than 2 patterns: none to hold out";
  const std::string pattern_path =
      in_directory_of(name, record_io::trimmed_file_name(rows.settings.pattern_file_name.view()));
  rows.patterns = train::PatternSet(rows.settings.patterns, shape);
  if (auto why = read_fails(train::pattern_unit, pattern_path,
                            [&] { train::read_pattern_file(rows.settings, rows.patterns); }))
    return *why;

  const std::size_t n = rows.patterns.patterns();
  // Without classes all rows form one group, number 0, so the split and the counts below need no
  // second case.
  const std::size_t groups = rows.has_classes() ? rows.record.classes.size() : 1;
  std::vector<std::size_t> group(n, 0);
  if (rows.has_classes())
    for (std::size_t p = 0; p < n; ++p) group[p] = largest_target(rows.patterns, p);
  rows.classes = group;
  RowSplit split = split_rows(group, groups, fraction, seed);
  std::vector<std::size_t> held(groups, 0), kept(groups, 0);
  for (std::size_t p : split.test) ++held[group[p]];
  for (std::size_t p : split.training) ++kept[group[p]];
  // Each group needs a row on both sides. A class of 3 rows with a fraction of 0.1 holds out
  // round(0.3) = 0 of them, so held is 0, kept is 3, and the search is refused.
  for (std::size_t g = 0; g < groups; ++g) {
    if (held[g] > 0 && kept[g] > 0) continue;
    const std::string rows_of =
        rows.has_classes() ? "class " + toolkit::echoed(rows.record.classes[g]) + " has " : "the table has ";
    return rows_of + std::to_string(held[g] + kept[g]) + " training rows: too few to hold out validation rows of " +
           (rows.has_classes() ? "every class" : "the table") + " with --validation " + toolkit::shortest(fraction) +
           " and keep a row to train";
  }
  rows.validation = split.test;
  rows.training = split.training;
  // Ascending row numbers are the pattern file's order, which training_patterns then keeps.
  std::ranges::sort(rows.training);
  return rows;
}

double error_tolerance(const SearchSpace& space, const TuneRows& rows) {
  switch (space.tolerance.kind) {
    case ToleranceChoice::Kind::never: return -1.0;
    case ToleranceChoice::Kind::value: return space.tolerance.value;
    case ToleranceChoice::Kind::import_rule: break;
  }
  // The held-out rows take no part, so the tolerance rests on the rows the trials train on.
  const train::PatternSet patterns = rows.training_patterns();
  std::vector<std::vector<float>> sample;
  for (std::size_t p : overlap_sample(patterns.patterns())) {
    // One sample row is a pattern's inputs followed by its targets: 4 inputs and 3 outputs make 7
    // values.
    std::vector<float>& row = sample.emplace_back(patterns.inputs(p).begin(), patterns.inputs(p).end());
    row.insert(row.end(), patterns.targets(p).begin(), patterns.targets(p).end());
  }
  const double rms = rows.has_classes() ? default_class_rms_error : default_target_rms_error;
  return tolerance_for(rms, overlap_sumerror(sample, patterns.inputs(), patterns.patterns(), rows.has_classes()),
                       patterns.patterns(), patterns.outputs());
}

}  // namespace data::tune
