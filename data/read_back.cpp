/*
 * Replays a program's own record reads on files just written and compares what they yield with the
 * values meant. Both entry points take the parameter file first: its records fill a settings
 * object, which is checked against the meant settings and then gives the size of the pattern set
 * or dataset table that the second file is read into. That order matters, because the second read
 * and the loops over it rest on counts already found right. The first fault ends the work and is
 * returned with the file it belongs to.
 */
#include "data/read_back.h"

#include <functional>
#include <span>
#include <variant>

#include "predict/dataset_file.h"
#include "predict/dataset_table.h"
#include "predict/prediction_records.h"
#include "predict/prediction_settings.h"
#include "predict/prediction_units.h"
#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "train/pattern_file.h"
#include "train/pattern_set.h"
#include "train/training_records.h"
#include "train/training_settings.h"
#include "train/training_units.h"

namespace data {
namespace {

// Runs a program's reads on a file connected for them: why they would end
// the run, or nothing.
std::optional<std::string> failure_of(int unit, const std::string& path, const std::function<void()>& reads) {
  // A file that cannot be connected returns here, before the reads run and with nothing to
  // disconnect.
  if (std::optional<record_io::StatementFailure> failure = record_io::connect_for_inspection(unit, path))
    return "cannot be read back: \"" + failure->words + "\"";
  // The failure comes back as a value, so the unit is disconnected before it is looked at, whether
  // or not the reads succeeded.
  std::optional<record_io::StatementFailure> failure = record_io::run_inspected(reads);
  record_io::disconnect(unit);
  if (failure) return "the program would stop with \"" + failure->words + "\"";
  return std::nullopt;
}

// Whether a record's read gave its member the value the import meant.
bool same_value(const network::FileName& read, const network::FileName& meant) {
  // Both names go through the same trimming, so a difference in what it removes does not count.
  return record_io::trimmed_file_name(read.view()) == record_io::trimmed_file_name(meant.view());
}
// Numbers must match exactly, with no tolerance; a NaN equals nothing and so counts as a
// difference.
bool same_value(double read, double meant) { return read == meant; }
bool same_value(std::int32_t read, std::int32_t meant) { return read == meant; }

// Whether every record of a program's table reads back as meant.
template <class Settings>
bool records_read_as_meant(std::span<const network::ParameterRecord<Settings>> table, Settings& read, Settings meant) {
  // The member a record fills may be of several types; the visitor fetches it from both settings,
  // and its type picks the same_value to use. The first mismatch ends the loop.
  for (const network::ParameterRecord<Settings>& record : table)
    if (!std::visit([&](auto member) { return same_value(member(read), member(meant)); }, record.member)) return false;
  return true;
}

// The first of a pattern's or dataset's values, given one by one, that the
// program holds otherwise than meant, as "its value N 'text'": the values
// it read are `first`, then `second`.
class Difference {
 public:
  // The spans are views, so the table they look into must outlive this object.
  Difference(std::span<const float> first, std::span<const float> second) : first_(first), second_(second) {}

  // Values must arrive in the order the program stores them, since the place is found by counting
  // calls. With three inputs and two targets, the fourth call has i = 3, reads second_[0] and
  // would be reported as "its value 4". After the first difference later values are ignored, and a
  // value beyond both spans is not compared.
  void take(float meant, std::string_view text) {
    const std::size_t i = taken_++;
    if (found_ || i >= first_.size() + second_.size()) return;
    const float read = i < first_.size() ? first_[i] : second_[i - first_.size()];
    if (!(read == meant)) found_ = "its value " + std::to_string(i + 1) + " '" + std::string(text) + "'";
  }
  const std::optional<std::string>& found() const { return found_; }

 private:
  std::span<const float> first_;
  std::span<const float> second_;
  std::size_t taken_ = 0;
  std::optional<std::string> found_;
};

// Datasets have inputs alone, so their caller leaves `second` empty; patterns pass their targets
// there.
std::optional<std::string> first_difference(const ValuesOf& values, std::size_t row, std::span<const float> first,
                                            std::span<const float> second = {}) {
  Difference difference(first, second);
  values(row, [&](float meant, std::string_view text) { difference.take(meant, text); });
  return difference.found();
}

}  // namespace

std::optional<ReadBackFault> training_read_back(const TrainingFiles& files, const std::string& parameter_path,
                                                const std::string& pattern_path) {
  train::TrainingSettings settings;
  // The lambda fills `settings` by reference, so the values are ready for the comparison once the
  // reads have ended without failure.
  if (auto why = failure_of(train::parameter_unit, parameter_path, [&] { train::read_parameter_records(settings); }))
    return ReadBackFault{files.parameter_file(), *why};
  if (!records_read_as_meant<train::TrainingSettings>(train::training_records, settings, training_settings(files)))
    return ReadBackFault{files.parameter_file(), "a record reads back otherwise than it is meant"};
  // Sized from the settings read from the file, which at this point equal the meant ones.
  train::PatternSet set(settings.patterns, settings.shape);
  if (auto why = failure_of(train::pattern_unit, pattern_path, [&] { train::read_pattern_file(settings, set); }))
    return ReadBackFault{files.pattern_file(), *why};
  // Patterns count from 0 here and from 1 in the message.
  for (std::size_t p = 0; p < set.patterns(); ++p)
    if (std::optional<std::string> differs = first_difference(files.pattern, p, set.inputs(p), set.targets(p)))
      return ReadBackFault{files.pattern_file(),
                           "pattern " + std::to_string(p + 1) + " reads back otherwise at " + *differs};
  return std::nullopt;
}

std::optional<ReadBackFault> prediction_read_back(const PredictionFiles& files, const std::string& parameter_path,
                                                  const std::string& dataset_path) {
  predict::PredictionSettings settings;
  // Names and counts are read within one connection, names first.
  if (auto why = failure_of(predict::parameter_unit, parameter_path, [&] {
        predict::read_file_names(settings);
        predict::read_counts(settings);
      }))
    return ReadBackFault{files.parameter_file(), *why};
  if (!records_read_as_meant<predict::PredictionSettings>(predict::prediction_records, settings,
                                                          prediction_settings(files)))
    return ReadBackFault{files.parameter_file(), "a record reads back otherwise than it is meant"};
  predict::DatasetTable table(settings.dataset_count, settings.shape.inputs);
  if (auto why = failure_of(predict::dataset_unit, dataset_path, [&] { predict::read_datasets(table); }))
    return ReadBackFault{files.dataset_file(), *why};
  for (std::size_t d = 0; d < table.datasets(); ++d) {
    std::optional<std::string> differs = first_difference(files.dataset, d, table.inputs(d));
    // The label is compared after the inputs have matched, so a dataset wrong in both is reported
    // by its value. The meant label follows from the dataset's place alone.
    if (!differs && table.label(d).trimmed() != PredictionFiles::label(d)) differs = std::string("its label");
    if (differs)
      return ReadBackFault{files.dataset_file(),
                           "dataset " + std::to_string(d + 1) + " reads back otherwise at " + *differs};
  }
  return std::nullopt;
}

}  // namespace data
