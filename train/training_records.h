#pragma once

#include <array>
#include <cstddef>

#include "network/parameter_records.h"
#include "train/training_settings.h"

namespace train {

// The records of the training parameter file, numbered as its lines.
enum TrainingRecord : std::size_t {
  pattern_file_record = 1,
  report_file_record,
  eta_record,
  alpha_record,
  inputs_record,
  hidden_record,
  outputs_record,
  patterns_record,
  error_tolerance_record,
};

using TrainingParameter = network::ParameterRecord<TrainingSettings>;

// The nine records, each with what its value means, the remark a file
// gives it and the member it fills. The file's records after these are
// never read.
inline constexpr std::array<TrainingParameter, 9> training_records{{
    {pattern_file_record, "the pattern file name", "pattern file", "pattern file",
     [](TrainingSettings& s) -> network::FileName& { return s.pattern_file_name; }},
    {report_file_record, "the report file name", "report file", "report file",
     [](TrainingSettings& s) -> network::FileName& { return s.report_file_name; }},
    {eta_record, "Eta", "learning rate Eta", "Eta", [](TrainingSettings& s) -> double& { return s.eta; }},
    {alpha_record, "Alpha", "momentum Alpha", "Alpha", [](TrainingSettings& s) -> double& { return s.alpha; }},
    {inputs_record, "the number of input neurons", "input neurons", "inputs",
     [](TrainingSettings& s) -> std::int32_t& { return s.shape.inputs; }},
    {hidden_record, "the number of hidden neurons", "hidden neurons", "hidden",
     [](TrainingSettings& s) -> std::int32_t& { return s.shape.hidden; }},
    {outputs_record, "the number of output neurons", "output neurons", "outputs",
     [](TrainingSettings& s) -> std::int32_t& { return s.shape.outputs; }},
    {patterns_record, "the number of patterns", "patterns", "patterns",
     [](TrainingSettings& s) -> std::int32_t& { return s.patterns; }},
    {error_tolerance_record, "the Error Tolerance", "Error Tolerance", "tolerance",
     [](TrainingSettings& s) -> double& { return s.error_tolerance; }},
}};
static_assert(network::numbered_in_order<TrainingSettings>(training_records));

}  // namespace train
