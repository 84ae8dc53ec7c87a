#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "toolkit/import_record.h"
#include "train/pattern_set.h"
#include "train/training_settings.h"

namespace data::tune {

// What a search trains on: the training rows of an import as Quendar reads
// them from NAME.Par and its pattern file, and which of them are held out
// to validate. The test rows are never read.
struct TuneRows {
  toolkit::ImportRecord record;         // NAME.qvdata
  train::TrainingSettings settings;     // NAME.Par as read
  train::PatternSet patterns;           // every training row, in the pattern file's order
  std::vector<std::size_t> classes;     // each row's class (with classes): its largest target
  std::vector<std::size_t> training;    // the rows a trial trains on, in the pattern file's order
  std::vector<std::size_t> validation;  // the rows held out, in the pattern file's order

  bool has_classes() const { return !record.classes.empty(); }
  // The trial's own pattern set: the training rows in their order.
  train::PatternSet training_patterns() const;
};

// NAME's directory ("." for a NAME without one) and a file in it.
std::string directory_of(const std::string& name);
std::string in_directory_of(const std::string& name, const std::string& file);

// Reads NAME.qvdata, NAME.Par and its pattern file and holds out
// round(fraction * n) of each class's n training rows (of all rows without
// classes), drawn as the import draws its test rows, with SplitMix64 from
// `seed`: the rows, or why there are none to search (a missing or unreadable
// file, a class too small to give a validation row and keep a training
// row).
std::variant<TuneRows, std::string> read_tune_rows(const std::string& name, double fraction, std::uint64_t seed);

struct SearchSpace;
// The Error Tolerance of every trial: -1, so that early stopping alone ends
// a run, the value given, or the import's rule (a root-mean-square output
// error of 0.07 with classes, 0.03 for numeric targets, plus the overlap of
// the rows) applied to the trials' training rows.
double error_tolerance(const SearchSpace& space, const TuneRows& rows);

}  // namespace data::tune
