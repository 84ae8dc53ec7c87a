#pragma once

#include "train/pattern_set.h"

namespace train {

struct TrainingSettings;

// The patterns from the pattern file (unit 2), after its title: one
// free-form read per pattern, its inputs and then its targets.
void read_pattern_rows(PatternSet& patterns);

// The pattern file from its title record to its last pattern, with the
// pattern-count reminder on the console before the first pattern is read.
void read_pattern_file(const TrainingSettings& settings, PatternSet& patterns);

}  // namespace train
