/*
 * Adds up the memory a run needs and builds its stores once that amount has passed the memory
 * check. Both functions take the sizes from the same settings, so these must be read from the
 * parameter file first.
 */
#include "train/training_stores.h"

#include "record_io/checked_size.h"
#include "record_io/memory_check.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/training_settings.h"

namespace train {

using record_io::checked_product;
using record_io::checked_sum;

std::optional<std::size_t> store_bytes(const TrainingSettings& settings) {
  // Floats are summed first and turned into bytes once below; the scratch room is already in bytes
  // and must stay outside that product.
  std::optional<std::size_t> floats =
      checked_sum(checked_sum(PatternSet::float_count(settings.patterns, settings.shape),
                              network::WeightSet::float_count(settings.shape)),
                  checked_sum(TrainingState::float_count(settings.patterns, settings.shape),
                              PreviousChanges::float_count(settings.patterns, settings.shape)));
  // The fast sweep works on these stores in place; its own room is small.
  return checked_sum(checked_product(floats, sizeof(float)), fast_sweep::scratch_bytes(settings.shape));
}

TrainingStores allocate_stores(const TrainingSettings& settings) {
  record_io::require_memory(store_bytes(settings));
  // A store added here must also be counted in store_bytes, or the check would pass on too small a
  // figure.
  return TrainingStores{PatternSet(settings.patterns, settings.shape), network::WeightSet(settings.shape),
                        TrainingState(settings.patterns, settings.shape),
                        PreviousChanges(settings.patterns, settings.shape)};
}

}  // namespace train
