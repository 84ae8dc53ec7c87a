#include "data/program_files.h"

#include <algorithm>
#include <span>
#include <variant>

#include "predict/prediction_records.h"
#include "record_io/checker_reads.h"
#include "toolkit/number_text.h"
#include "train/training_records.h"

namespace data {
namespace {

// A file name or label as a parameter or dataset record holds it: quoted,
// so that blanks, commas and slashes stay part of it; a quote inside is
// doubled.
std::string quoted(std::string_view name) {
  std::string text = "'";
  for (char c : name) {
    text += c;
    if (c == '\'') text += '\'';
  }
  return text + "'";
}

// A value and its remark, the remark starting in column 22 as in the shipped
// examples.
std::string parameter_record(const std::string& value, const char* remark) {
  std::string record = value;
  record.resize(std::max<std::size_t>(record.size() + 1, 21), ' ');
  return record + "'" + remark + "'\n";
}

// A record's value as the import writes it.
std::string written_value(const network::FileName& name) { return quoted(record_io::trimmed_file_name(name.view())); }
std::string written_value(double value) { return toolkit::shortest(value); }
std::string written_value(std::int32_t count) { return std::to_string(count); }

// Every record of a program's table, each value with its remark.
template <class Settings>
std::string parameter_text(std::span<const network::ParameterRecord<Settings>> table, Settings settings) {
  std::string text;
  for (const network::ParameterRecord<Settings>& record : table)
    text += parameter_record(std::visit([&](auto member) { return written_value(member(settings)); }, record.member),
                             record.remark);
  return text;
}

// A pattern's or dataset's record: its values with a blank between two,
// and four between the inputs and what follows them.
class ValuesRecord {
 public:
  explicit ValuesRecord(std::size_t inputs) : inputs_(inputs) {}

  void start() {
    text_.clear();
    values_ = 0;
  }
  void add(std::string_view value) {
    if (values_ > 0) text_ += values_ == inputs_ ? "    " : " ";
    text_ += value;
    ++values_;
  }
  // The record with `end` after its values.
  const std::string& ended(std::string_view end) {
    if (values_ == inputs_ && inputs_ > 0) text_ += "    ";
    text_ += end;
    return text_;
  }

 private:
  std::size_t inputs_;
  std::string text_;
  std::size_t values_ = 0;
};

}  // namespace

void write_pattern_file(const TrainingFiles& files, const TextOut& out) {
  out(files.title + "\n");
  ValuesRecord record(static_cast<std::size_t>(files.inputs));
  const ValueOut add = [&](float, std::string_view text) { record.add(text); };
  for (std::size_t p = 0; p < files.patterns; ++p) {
    record.start();
    files.pattern(p, add);
    out(record.ended("\n"));
  }
}

train::TrainingSettings training_settings(const TrainingFiles& files) {
  train::TrainingSettings settings;
  settings.pattern_file_name = network::FileName(files.pattern_file());
  settings.report_file_name = network::FileName(files.report_file());
  settings.eta = files.eta;
  settings.alpha = files.alpha;
  settings.shape = {files.inputs, files.hidden, files.outputs};
  settings.patterns = static_cast<std::int32_t>(files.patterns);
  settings.error_tolerance = files.tolerance;
  return settings;
}

std::string training_parameter_text(const TrainingFiles& files) {
  return training_parameter_text(training_settings(files));
}

std::string training_parameter_text(const train::TrainingSettings& settings) {
  return parameter_text<train::TrainingSettings>(train::training_records, settings);
}

void write_dataset_file(const PredictionFiles& files, const TextOut& out) {
  // Every value is an input: the label follows the last.
  ValuesRecord record(static_cast<std::size_t>(files.inputs));
  const ValueOut add = [&](float, std::string_view text) { record.add(text); };
  for (std::size_t d = 0; d < files.datasets; ++d) {
    record.start();
    files.dataset(d, add);
    out(record.ended(quoted(PredictionFiles::label(d)) + "\n"));
  }
}

predict::PredictionSettings prediction_settings(const PredictionFiles& files) {
  predict::PredictionSettings settings;
  settings.weight_file_name = network::FileName(files.weight_file());
  settings.dataset_file_name = network::FileName(files.dataset_file());
  settings.results_file_name = network::FileName(files.results_file());
  settings.shape = {files.inputs, files.hidden, files.outputs};
  settings.dataset_count = static_cast<std::int32_t>(files.datasets);
  return settings;
}

std::string prediction_parameter_text(const PredictionFiles& files) {
  return prediction_parameter_text(prediction_settings(files));
}

std::string prediction_parameter_text(const predict::PredictionSettings& settings) {
  return parameter_text<predict::PredictionSettings>(predict::prediction_records, settings);
}

}  // namespace data
