#pragma once

#include <array>
#include <cstddef>

#include "network/parameter_records.h"
#include "predict/prediction_settings.h"

namespace predict {

// The records of the prediction parameter file, numbered as its lines.
enum PredictionRecord : std::size_t {
  weight_file_record = 1,
  dataset_file_record,
  results_file_record,
  inputs_record,
  hidden_record,
  outputs_record,
  datasets_record,
};

using PredictionParameter = network::ParameterRecord<PredictionSettings>;

// The seven records, each with what its value means, the remark a file
// gives it and the member it fills. The file's records after these are
// never read.
inline constexpr std::array<PredictionParameter, 7> prediction_records{{
    {weight_file_record, "the weight file name", "weight file", "weight file",
     [](PredictionSettings& s) -> network::FileName& { return s.weight_file_name; }},
    {dataset_file_record, "the dataset file name", "dataset file", "dataset file",
     [](PredictionSettings& s) -> network::FileName& { return s.dataset_file_name; }},
    {results_file_record, "the results file name", "results file", "results file",
     [](PredictionSettings& s) -> network::FileName& { return s.results_file_name; }},
    {inputs_record, "the number of input neurons", "input neurons", "inputs",
     [](PredictionSettings& s) -> std::int32_t& { return s.shape.inputs; }},
    {hidden_record, "the number of hidden neurons", "hidden neurons", "hidden",
     [](PredictionSettings& s) -> std::int32_t& { return s.shape.hidden; }},
    {outputs_record, "the number of output neurons", "output neurons", "outputs",
     [](PredictionSettings& s) -> std::int32_t& { return s.shape.outputs; }},
    {datasets_record, "the number of datasets", "datasets", "datasets",
     [](PredictionSettings& s) -> std::int32_t& { return s.dataset_count; }},
}};
static_assert(network::numbered_in_order<PredictionSettings>(prediction_records));

}  // namespace predict
