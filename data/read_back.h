#pragma once

#include <optional>
#include <string>

#include "data/program_files.h"

namespace data {

// Reads files the import has written, where they lie before they take their
// names, with the programs' own reading sequences, and compares every value
// with what the import means: the first difference, or nothing when the
// program would read exactly that. The console is written nowhere.
struct ReadBackFault {
  std::string file;  // the file's name as the parameter file gives it
  std::string what;
};
std::optional<ReadBackFault> training_read_back(const TrainingFiles& files, const std::string& parameter_path,
                                                const std::string& pattern_path);
std::optional<ReadBackFault> prediction_read_back(const PredictionFiles& files, const std::string& parameter_path,
                                                  const std::string& dataset_path);

}  // namespace data
