#include "train/pattern_file.h"

#include <cstdint>

#include "record_io/fixed_text.h"
#include "record_io/free_read.h"
#include "record_io/list_write.h"
#include "train/training_settings.h"
#include "train/training_units.h"
#include "train/wrapping_integer.h"

namespace train {

namespace {

// The title tells the reader of the file what it holds; the run discards it.
void skip_title_record() {
  record_io::FixedText<60> title;
  record_io::read_free(pattern_unit, {title});
}

// What the file must hold; nothing counts the values actually there.
void write_pattern_count_reminder(const TrainingSettings& settings) {
  std::int32_t input_values = wrapping_product(settings.patterns, settings.shape.inputs);
  std::int32_t target_values = wrapping_product(settings.patterns, settings.shape.outputs);
  std::int32_t total = wrapping_sum(input_values, target_values);
  record_io::write_list(console_output,
                        {"Make sure that the file  ", settings.pattern_file_name, "has got", input_values, "(input) + ",
                         target_values, "(target),total = ", total, "inputs"});
}

}  // namespace

void read_pattern_rows(PatternSet& patterns) {
  // Each pattern is one read: its inputs, then its targets.
  for (std::size_t p = 0; p < patterns.patterns(); ++p)
    record_io::read_free(pattern_unit, {patterns.inputs(p), patterns.targets(p)});
}

void read_pattern_file(const TrainingSettings& settings, PatternSet& patterns) {
  skip_title_record();
  record_io::write_list(console_output);
  write_pattern_count_reminder(settings);
  read_pattern_rows(patterns);
}

}  // namespace train
