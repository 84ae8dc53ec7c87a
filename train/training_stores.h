#pragma once

#include <cstddef>
#include <optional>

#include "network/weight_set.h"
#include "train/pattern_set.h"
#include "train/training_state.h"

namespace train {

struct TrainingSettings;

// Every store of the run, sized from the settings, allocated once and living
// for the whole run. The fast sweep works on these stores in place; the
// memory check counts them and the sweep's small working room.
struct TrainingStores {
  PatternSet patterns;
  network::WeightSet weights;
  TrainingState state;
  PreviousChanges previous_changes;
};

// The bytes the stores of a run take, the sweep's own room included; no
// value when the count overflows.
std::optional<std::size_t> store_bytes(const TrainingSettings& settings);

// Allocates the stores, every element zero, after making sure the machine
// can hold them all: a run it cannot hold ends with "insufficient virtual
// memory" before any data file is connected.
TrainingStores allocate_stores(const TrainingSettings& settings);

}  // namespace train
