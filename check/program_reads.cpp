/*
 * Runs the reading sequences of the training and prediction units on a file connected for a check
 * and hands back what happened. Except for open_failure, which only connects and disconnects, the
 * functions go through inspect: it connects the unit, opens a journal, runs the sequence and
 * disconnects. They differ in the unit, the sequence and whether the reads are kept or passed on
 * one by one.
 */
#include "check/program_reads.h"

#include <functional>

#include "predict/dataset_file.h"
#include "predict/prediction_units.h"
#include "record_io/connection.h"
#include "record_io/free_read.h"
#include "record_io/input_text.h"
#include "train/pattern_file.h"
#include "train/training_records.h"
#include "train/training_units.h"

namespace check {
namespace {

// The checker's own look at a file, apart from the programs' units.
constexpr int look_unit = 11;
// As long as any text value the read can take.
constexpr std::size_t whole_text = record_io::longest_text_value;

InspectedFile inspect(int unit, const std::string& file, const std::function<void()>& sequence,
                      const EachRead& each = {}) {
  InspectedFile result;
  result.connection = record_io::connect_for_inspection(unit, file);
  // The sequence has not run here, so the caller's settings or tables are as they were, and there
  // is no unit to disconnect.
  if (result.connection) return result;
  // With a receiver the reads go to it and result.reads stays empty; without one the journal
  // collects them and they are taken before it goes out of scope.
  if (each) {
    record_io::ReadJournal journal(each);
    result.failure = record_io::run_inspected(sequence);
  } else {
    record_io::ReadJournal journal;
    result.failure = record_io::run_inspected(sequence);
    result.reads = journal.reads();
  }
  // Reached after a failed sequence too, since run_inspected returns the failure; look_unit is
  // connected again by later calls.
  record_io::disconnect(unit);
  return result;
}

}  // namespace

InspectedFile read_training_parameters(const std::string& file, train::TrainingSettings& settings) {
  return inspect(train::parameter_unit, file, [&] { train::read_parameter_records(settings); });
}

InspectedFile read_prediction_parameters(const std::string& file, predict::PredictionSettings& settings) {
  // The program connects its data files between the names and the counts;
  // that reads nothing of the parameter file.
  return inspect(predict::parameter_unit, file, [&] {
    predict::read_file_names(settings);
    predict::read_counts(settings);
  });
}

InspectedFile read_pattern_file(const train::TrainingSettings& settings, train::PatternSet& patterns,
                                const EachRead& each) {
  return inspect(
      train::pattern_unit, std::string(settings.pattern_file_name.view()),
      [&] { train::read_pattern_file(settings, patterns); }, each);
}

InspectedFile read_dataset_file(const std::string& file, predict::DatasetTable& datasets, const EachRead& each) {
  return inspect(
      predict::dataset_unit, file, [&] { predict::read_datasets(datasets); }, each);
}

std::optional<record_io::StatementFailure> open_failure(const std::string& file) {
  std::optional<record_io::StatementFailure> failure = record_io::connect_for_inspection(look_unit, file);
  if (!failure) record_io::disconnect(look_unit);
  return failure;
}

std::vector<std::string> whole_first_values(const std::string& file, std::size_t lines) {
  std::vector<std::string> values;
  inspect(look_unit, file, [&] {
    for (std::size_t n = 0; n < lines; ++n) {
      std::string text(whole_text, ' ');
      record_io::read_free(look_unit, {record_io::InItem(text.data(), 1, whole_text)});
      // Drops the blank padding: for a text of blanks only, npos + 1 wraps to 0 and everything is
      // erased.
      text.erase(text.find_last_not_of(' ') + 1);
      values.push_back(text);
    }
  });
  return values;
}

bool eta_record_holds_number(const std::string& file) {
  double value = 0.0;
  InspectedFile look = inspect(look_unit, file, [&] {
    // Each read with an empty list passes over one record, so the next read starts at eta_record.
    for (std::size_t record = 1; record < train::eta_record; ++record) record_io::read_free(look_unit, {});
    record_io::read_free(look_unit, {value});
  });
  return !look.connection && !look.failure;
}

}  // namespace check
