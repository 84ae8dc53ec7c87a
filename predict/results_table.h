#pragma once

#include "predict/dataset_table.h"
#include "predict/network_outputs.h"
#include "record_io/format.h"

namespace predict {

// Three records of titles and rules, then an empty record.
inline constexpr record_io::Format results_heading{
    "(5X,\"For dataset \",5X,\"Calculated Output\",/,6X,\"(Strata)\",14X,\"(DF)\",/,"
    "5X,12(\"-\"),5X,17(\"-\"),/)"};

// A row: the label under "(Strata)", ten times the output under "(DF)".
inline constexpr record_io::Format results_row{"(7X,A10,10X,F6.3)"};

// Ten times an output, as a row holds it.
inline float row_value(float output) { return static_cast<float>(10.0 * static_cast<double>(output)); }

// The heading, to the results file and then the console, and one row per
// dataset and output neuron (its label and ten times the output), each to
// the console and then the results file.
void write_results_table(const DatasetTable& datasets, const NetworkOutputs& outputs);

}  // namespace predict
