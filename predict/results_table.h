#pragma once

#include "predict/dataset_table.h"
#include "predict/network_outputs.h"

namespace predict {

// The heading, to the results file and then the console, and one row per
// dataset and output neuron (its label and ten times the output), each to
// the console and then the results file.
void write_results_table(const DatasetTable& datasets, const NetworkOutputs& outputs);

}  // namespace predict
