#pragma once

#include <cstddef>
#include <optional>

#include "network/weight_set.h"
#include "predict/dataset_table.h"
#include "predict/network_outputs.h"
#include "predict/prediction_settings.h"

namespace predict {

// Every store of a prediction run, sized from the counts of the parameter
// file and allocated once.
struct PredictionStores {
  DatasetTable datasets;
  network::WeightSet weights;
  NetworkOutputs outputs;
};

// The bytes the stores of a run take; no value when the count overflows.
std::optional<std::size_t> store_bytes(const PredictionSettings& settings);

// Allocates the stores once the counts are known. A run the machine cannot
// hold ends here with "insufficient virtual memory" before anything is
// allocated; counts of zero or below need no storage.
PredictionStores allocate_stores(const PredictionSettings& settings);

}  // namespace predict
