#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "predict/dataset_table.h"
#include "predict/prediction_settings.h"
#include "record_io/checker_reads.h"
#include "train/pattern_set.h"
#include "train/training_settings.h"

// The programs' own reading sequences, run on files connected for a check:
// every value lands where the program would put it, and every statement's
// lines and failure are logged instead of ending the run.
namespace check {

struct InspectedFile {
  // The connection's failure: the file cannot be opened for reading.
  std::optional<record_io::StatementFailure> connection;
  std::vector<record_io::InspectedRead> reads;  // of a parameter file
  // The failure that would end the run, if any (the last read's).
  std::optional<record_io::StatementFailure> failure;
};

// Takes each read of a data file as its statement ends, so that a file of
// any length is read in bounded memory: a data file's reads are not kept.
using EachRead = std::function<void(const record_io::InspectedRead&)>;

// The nine records of a training parameter file.
InspectedFile read_training_parameters(const std::string& file, train::TrainingSettings& settings);

// The seven records of a prediction parameter file.
InspectedFile read_prediction_parameters(const std::string& file, predict::PredictionSettings& settings);

// The title and every pattern of the pattern file the settings name.
InspectedFile read_pattern_file(const train::TrainingSettings& settings, train::PatternSet& patterns,
                                const EachRead& each);

// Every dataset of a dataset file.
InspectedFile read_dataset_file(const std::string& file, predict::DatasetTable& datasets, const EachRead& each);

// Whether a file can be opened for reading: the failure of its connection.
std::optional<record_io::StatementFailure> open_failure(const std::string& file);

// The first value of each of the first `lines` parameter records as a text
// of any length, as the read takes it before it is cut to 20 characters.
std::vector<std::string> whole_first_values(const std::string& file, std::size_t lines);

// Whether the record of a parameter file where a training parameter file
// holds Eta begins with a number, as Eta does and the results file name a
// prediction parameter file holds there does not.
bool eta_record_holds_number(const std::string& file);

}  // namespace check
