#include "data/csv_import.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "data/class_decision.h"
#include "data/column_plan.h"
#include "data/csv_table.h"
#include "data/import_files.h"
#include "data/import_report.h"
#include "data/row_assignment.h"
#include "data/table_rows.h"
#include "data/training_defaults.h"
#include "data/written_rows.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"
#include "toolkit/scaling.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::Findings;
using toolkit::ImportRecord;

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

std::optional<ImportRecord> other_import(const std::string& path, Findings& findings) {
  toolkit::ReadRecord read = toolkit::read_import_record(path);
  if (!read.record) findings.error(path, 0, "is not what an import writes: " + read.error);
  return std::move(read.record);
}

std::optional<Table> table_of(const std::string& path, char separator, const ImportRequest& request,
                              Findings& findings) {
  std::optional<Table> table = read_table(path, separator, request.decimal_comma);
  if (!table) findings.error(path, 0, "cannot be read: " + std::string(std::strerror(errno)));
  return table;
}

// Whether each table holds a row.
bool rows_held(const TableRows& rows, const std::optional<TableRows>& test, Findings& findings) {
  if (rows.size() == 0) {
    findings.error(rows.file, 0, "the file holds no data line, so there is no row to write");
    return false;
  }
  if (test && test->size() == 0) {
    findings.error(test->file, 0, "the file holds no data line, so there is no test row to write");
    return false;
  }
  return true;
}

// What the Error Tolerance stands for.
struct Tolerance {
  double rms_error = 0.0;  // the root-mean-square output error
  double overlap = 0.0;    // the sumerror no fit of the rows can go below
  double value = 0.0;
};

// A tolerance asked for stands for its error alone; the default leaves room
// for what no fit of these rows can reach, measured on their values as the
// pattern file holds them.
Tolerance tolerance_of(const ImportRequest& request, const TrainingFiles& files, bool classes) {
  Tolerance tolerance;
  tolerance.rms_error = request.rms_error.value_or(classes ? default_class_rms_error : default_target_rms_error);
  if (!request.rms_error) {
    std::vector<std::vector<float>> sample;
    std::vector<WrittenValue> pattern;
    for (std::size_t p : overlap_sample(files.patterns)) {
      files.pattern(p, pattern);
      std::vector<float>& values = sample.emplace_back();
      for (const WrittenValue& v : pattern) values.push_back(v.value);
    }
    tolerance.overlap = overlap_sumerror(sample, static_cast<std::size_t>(files.inputs), files.patterns);
  }
  tolerance.value =
      tolerance_for(tolerance.rms_error, tolerance.overlap, files.patterns, static_cast<std::size_t>(files.outputs));
  return tolerance;
}

void note_outside(const WrittenRows::Outside& outside, const TableRows& rows, const ColumnPlan& plan,
                  Findings& findings) {
  if (outside.values == 0) return;
  findings.note(rows.file, outside.first_line,
                counted(outside.values, "test value") + (outside.values == 1 ? " lies" : " lie") +
                    " outside the range of the training rows, the first in " + plan.field_label(outside.first_column));
}

// The record of what the import decided, with each test row's true class
// or values where the rows hold them.
ImportRecord record_of(const ImportRequest& request, const ImportRecord* other, const ColumnPlan& plan,
                       const Classes& classes, const RowAssignment& assignment, const TableRows& test_rows, bool scaled,
                       network::NetworkShape shape) {
  ImportRecord record;
  record.table = other && assignment.training.empty() ? other->table : request.csv_file;
  record.columns = plan.columns;
  record.classes = classes.names;
  record.low_target = other ? other->low_target : request.low_target;
  record.high_target = other ? other->high_target : request.high_target;
  record.scaled = scaled;
  record.shape = shape;
  record.training_rows = assignment.training.size();
  record.test_table = assignment.test.empty() && !assignment.test_of_second_table ? "" : test_rows.file;
  RowValues values(plan, request.decimal_comma ? ',' : '.');
  const std::vector<std::size_t>& test_classes = assignment.test_of_second_table ? classes.of_test_row : classes.of_row;
  for (std::size_t r : assignment.test) {
    ImportRecord::TestRow& row = record.test_rows.emplace_back();
    row.line = test_rows.line_number(r);
    if (!plan.truth) continue;
    if (plan.classes()) {
      row.true_class = classes.names[test_classes[r]];
    } else {
      values.read(test_rows, r);
      for (std::size_t k = plan.inputs; k < values.size(); ++k) row.true_values.push_back(values.value(k));
    }
  }
  return record;
}

// The training run's files: its settings, and its patterns made from the
// rows by `pattern`.
TrainingFiles training_files(const ImportRequest& request, const ImportRecord* other, const ColumnPlan& plan,
                             const Classes* classes, const RowAssignment& assignment, ValuesOf pattern) {
  const std::size_t inputs = plan.inputs;
  const std::size_t outputs = other     ? static_cast<std::size_t>(other->shape.outputs)
                              : classes ? classes->names.size()
                                        : plan.targets();
  TrainingFiles files;
  files.base = file_name_of(output_name(request));
  files.title = "Patterns from " + file_name_of(request.csv_file) + ": " + counted(inputs, "input") + ", then " +
                counted(outputs, "target") + (classes ? ", one for each class" : "");
  files.inputs = static_cast<std::int32_t>(inputs);
  files.outputs = static_cast<std::int32_t>(outputs);
  files.hidden = static_cast<std::int32_t>(request.hidden.value_or(other && assignment.training.empty()
                                                                       ? static_cast<std::size_t>(other->shape.hidden)
                                                                       : default_hidden(inputs, outputs)));
  files.eta = request.eta.value_or(default_eta);
  files.alpha = request.alpha.value_or(default_alpha);
  files.patterns = assignment.training.size();
  files.pattern = std::move(pattern);
  return files;
}

// The prediction run's files of the test rows, for the training run's
// network.
PredictionFiles prediction_files(const TrainingFiles& training, std::size_t datasets, ValuesOf dataset) {
  PredictionFiles files;
  files.base = training.base;
  files.inputs = training.inputs;
  files.hidden = training.hidden;
  files.outputs = training.outputs;
  files.datasets = datasets;
  files.dataset = std::move(dataset);
  return files;
}

// The import's steps in order. Each says what it finds; the first that
// finds an error ends the import with nothing written. The lines that say
// what was written, or nothing.
std::optional<std::vector<std::string>> import_steps(const ImportRequest& request, Findings& findings) {
  const char decimal_mark = request.decimal_comma ? ',' : '.';
  std::optional<ImportRecord> other;
  if (request.scale_from && !(other = other_import(*request.scale_from, findings))) return std::nullopt;
  const ImportRecord* other_record = other ? &*other : nullptr;

  std::optional<Table> main = table_of(request.csv_file, request.separator, request, findings);
  if (!main) return std::nullopt;
  std::optional<ColumnPlan> plan = plan_columns(request, other_record, *main, findings);
  if (!plan) return std::nullopt;
  const TableRows rows = load_rows(request, *plan, *main, findings);
  std::optional<Table> second;
  std::optional<TableRows> test;
  if (request.test_file) {
    if (!(second = table_of(*request.test_file, main->separator, request, findings))) return std::nullopt;
    test = load_test_rows(request, other_record, *plan, *second, findings);
  }
  if (findings.errors() > 0 || !rows_held(rows, test, findings)) return std::nullopt;

  Classes classes{other ? other->classes : std::vector<std::string>{}, {}, {}};
  if (plan->classes()) {
    std::optional<Classes> decided =
        decide_classes(request, *plan, other_record, rows, test ? &*test : nullptr, findings);
    if (!decided) return std::nullopt;
    classes = std::move(*decided);
  }
  const Classes* row_classes = plan->classes() ? &classes : nullptr;
  std::optional<RowAssignment> assignment =
      assign_rows(request, rows, test ? &*test : nullptr, row_classes, other.has_value(), findings);
  if (!assignment) return std::nullopt;
  if (row_classes) note_long_runs(request, *assignment, rows, classes, findings);
  const TableRows& test_rows = assignment->test_of_second_table ? *test : rows;

  const bool scaled = other ? other->scaled : request.scale.value_or(plan->classes());
  const toolkit::Scaling scaling(scaled, request.low_target, request.high_target);
  const ClassTargets targets{row_classes ? classes.names.size() : 0, static_cast<float>(request.low_target),
                             static_cast<float>(request.high_target)};
  // Another import's columns come with their ranges.
  if (!other) add_training_ranges(*plan, rows, assignment->training, decimal_mark);
  WrittenRows written(*plan, scaling, targets, decimal_mark);
  written.check_scaled(rows, assignment->training, !row_classes, findings);
  if (findings.errors() > 0) return std::nullopt;

  TrainingFiles training = training_files(
      request, other_record, *plan, row_classes, *assignment, [&](std::size_t p, std::vector<WrittenValue>& values) {
        const std::size_t r = assignment->training[p];
        written.pattern(rows, r, row_classes ? std::optional(classes.of_row[r]) : std::nullopt, values);
      });
  const Tolerance tolerance = tolerance_of(request, training, row_classes != nullptr);
  training.tolerance = tolerance.value;

  written.check_scaled(test_rows, assignment->test, false, findings);
  note_outside(written.outside_training_range(test_rows, assignment->test), test_rows, *plan, findings);
  if (findings.errors() > 0) return std::nullopt;
  const PredictionFiles prediction =
      prediction_files(training, assignment->test.size(), [&](std::size_t d, std::vector<WrittenValue>& values) {
        written.dataset(test_rows, assignment->test[d], values);
      });

  ImportFiles files;
  files.directory = std::filesystem::path(output_name(request)).parent_path().string();
  if (training.patterns > 0) files.training = training;
  if (prediction.datasets > 0) files.prediction = prediction;
  files.record_name = training.base + ".qvdata";
  files.record = record_of(request, other_record, *plan, classes, *assignment, test_rows, scaled,
                           {training.inputs, training.hidden, training.outputs});
  warn_of_stores(files, findings);
  std::optional<std::vector<std::string>> paths = write_files(files, request.force, findings);
  if (!paths) return std::nullopt;

  std::vector<std::string> lines;
  if (row_classes) lines.push_back(classes_line(classes.names));
  if (request.split) lines.push_back(held_out_line(assignment->test.size(), rows.size(), *request.seed));
  for (std::string& line : scale_lines(request, *plan, scaling)) lines.push_back(std::move(line));
  if (training.patterns > 0 && !request.rms_error)
    lines.push_back(tolerance_line(tolerance.value, tolerance.rms_error, tolerance.overlap));
  lines.push_back(wrote_line(*paths, training.patterns, prediction.datasets));
  return lines;
}

}  // namespace

std::string output_name(const ImportRequest& request) {
  if (request.output_name) return *request.output_name;
  std::filesystem::path csv(request.csv_file);
  return (csv.parent_path() / csv.stem()).string();
}

int import_csv(const ImportRequest& request, std::ostream& out) {
  Findings findings;
  std::optional<std::vector<std::string>> written = import_steps(request, findings);
  findings.print(out);
  if (!written || findings.errors() > 0) {
    out << "qvdata: nothing written: " << counted(findings.errors(), "error") << '\n';
    return 1;
  }
  for (const std::string& line : *written) out << "qvdata: " << line << '\n';
  return 0;
}

}  // namespace data
