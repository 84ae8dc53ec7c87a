#pragma once

#include <optional>
#include <string>

#include "network/weight_set.h"
#include "predict/dataset_table.h"
#include "predict/prediction_settings.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"

namespace data {

// The network that predicts an import's rows, as Vosmerk runs it on
// NAME_test.Par: the shape that file gives and the weights of the file it
// names (or of another given), each read with Vosmerk's own reads, and the
// weight file's rows held to the fit rule, so that the weights of another
// model are refused and not used.
struct PredictionModel {
  std::string parameter_file;  // NAME_test.Par
  predict::PredictionSettings settings;
  std::string weight_file;   // as read: in NAME's directory, or as given
  std::string dataset_file;  // the one NAME_test.Par names, in NAME's directory
  network::WeightSet weights;
};

// What to read the model from. Without NAME_test.Par, which an import
// without test rows does not write, the shape is that of NAME.qvdata's
// network and the weights those of FinalWeights.dat, where that is allowed.
struct ModelSource {
  std::string name;                        // NAME
  std::optional<std::string> weight_file;  // another weight file
  bool without_parameter_file = false;
};

// The model, or nothing with the faults found. NAME_test.Par's shape must
// have the inputs and outputs of `record`'s network.
std::optional<PredictionModel> read_prediction_model(const ModelSource& source, const toolkit::ImportRecord& record,
                                                     toolkit::Findings& findings);

// Reads the datasets of the dataset file NAME_test.Par names, as Vosmerk
// reads them, into `datasets` (of the file's counts): why they cannot be
// read, or nothing.
std::optional<std::string> read_model_datasets(const PredictionModel& model, predict::DatasetTable& datasets);

}  // namespace data
