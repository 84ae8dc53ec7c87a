/*
 * Lays the options given on a command line over a search space, field by field.
 */
#include "data/tune/tune_request.h"

namespace data::tune {

// Presence decides, not value: a given seed of 0 replaces the space's seed, while an absent one
// leaves it.
SearchSpace with_options(SearchSpace space, const SpaceOptions& o) {
  if (o.hidden) space.hidden = *o.hidden;
  if (o.eta) space.eta = *o.eta;
  if (o.alpha) space.alpha = *o.alpha;
  if (o.starts) space.starts = *o.starts;
  if (o.budgets) space.budgets = *o.budgets;
  if (o.patience) space.patience = *o.patience;
  if (o.checkpoint) space.checkpoint = *o.checkpoint;
  if (o.factor) space.factor = *o.factor;
  if (o.tolerance) space.tolerance = *o.tolerance;
  if (o.validation) space.validation = *o.validation;
  if (o.seed) space.seed = *o.seed;
  return space;
}

}  // namespace data::tune
