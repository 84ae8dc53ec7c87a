/*
 * Adds up the bytes of the three stores with overflow-checked arithmetic and requires that memory
 * before building them.
 */
#include "predict/prediction_stores.h"

#include "record_io/checked_size.h"
#include "record_io/memory_check.h"

namespace predict {

using record_io::checked_product;
using record_io::checked_sum;

// An overflow in any term leaves the whole sum without a value. The float counts still need the
// factor sizeof(float); the dataset table already reports bytes.
std::optional<std::size_t> store_bytes(const PredictionSettings& settings) {
  std::optional<std::size_t> weight_bytes =
      checked_product(network::WeightSet::float_count(settings.shape), sizeof(float));
  return checked_sum(
      checked_sum(DatasetTable::byte_count(settings.dataset_count, settings.shape.inputs), weight_bytes),
      checked_product(NetworkOutputs::float_count(settings.dataset_count, settings.shape), sizeof(float)));
}

PredictionStores allocate_stores(const PredictionSettings& settings) {
  record_io::require_memory(store_bytes(settings));
  return PredictionStores{DatasetTable(settings.dataset_count, settings.shape.inputs),
                          network::WeightSet(settings.shape), NetworkOutputs(settings.dataset_count, settings.shape)};
}

}  // namespace predict
