/*
 * Turns a CSV table into the files of a training run, of a prediction run, or of both, and a
 * record of how its values were prepared. import_csv drives import_steps, which loads and plans
 * the tables, assigns rows to training or test, scales the values and hands everything to
 * write_files near its end. One Findings collects notes, warnings and errors across the steps, and
 * its error count decides whether the import may go on. Patterns are not stored: callbacks make
 * their values from the loaded rows on demand, so the tables, the plan and the assignment must
 * outlive the writing.
 */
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
#include "data/large_blocks.h"
#include "data/row_assignment.h"
#include "data/table_rows.h"
#include "data/training_defaults.h"
#include "data/value_preparation.h"
#include "data/written_rows.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"
#include "toolkit/number_text.h"
#include "toolkit/scaling.h"
#include "toolkit/shown_text.h"
#include "toolkit/tolerance_reach.h"
#include "train/training_records.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::Findings;
using toolkit::ImportRecord;

std::string file_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Reads the record of an earlier import. A failed read becomes an error finding on that path and
// an empty result, which the caller takes as the end of the import.
std::optional<ImportRecord> other_import(const std::string& path, Findings& findings) {
  toolkit::ReadRecord read = toolkit::read_import_record(path);
  if (!read.record) findings.error(path, 0, "is not what an import writes: " + read.error);
  return std::move(read.record);
}

// The separator is a parameter of its own, not taken from the request, because a second table is
// read with the one already settled for the main table.
std::optional<Table> table_of(const std::string& path, char separator, const ImportRequest& request,
                              Findings& findings) {
  std::optional<Table> table = read_table(path, separator, request.decimal_comma);
  // errno still holds the reason read_table left, so it has to be turned into text before another
  // call can change it.
  if (!table) findings.error(path, 0, "cannot be read: " + std::string(std::strerror(errno)));
  return table;
}

// Whether each table holds a row.
bool rows_held(const TableRows& rows, const std::optional<TableRows>& test, Findings& findings) {
  if (rows.size() == 0) {
    findings.error(rows.file, 0, "the file holds no data line, so there is no row to write");
    return false;
  }
  // Having no second table is fine; having one without rows is an error. The main table is checked
  // first, so at most one of the two errors is reported.
  if (test && test->size() == 0) {
    findings.error(test->file, 0, "the file holds no data line, so there is no test row to write");
    return false;
  }
  return true;
}

// What the Error Tolerance stands for: an error of its own and the
// overlap of the rows, or the value given.
struct Tolerance {
  double rms_error = 0.0;  // the root-mean-square output error
  double overlap = 0.0;    // the sumerror no fit of the rows can go below
  // The figure that goes into the training files. When the request gives it, rms_error and overlap
  // stay 0 and have no meaning, which is what `given` tells the summary.
  double value = 0.0;
  bool given = false;
};

// The default leaves room for what no fit of these rows can reach,
// measured on their values as the pattern file holds them, and --rms sets
// the error on top of it.
Tolerance tolerance_of(const ImportRequest& request, const TrainingFiles& files, bool classes) {
  Tolerance tolerance;
  // A given tolerance is taken as it is, and the overlap is never measured.
  if (request.tolerance) {
    tolerance.value = *request.tolerance;
    tolerance.given = true;
    return tolerance;
  }
  tolerance.rms_error = request.rms_error.value_or(classes ? default_class_rms_error : default_target_rms_error);
  std::vector<std::vector<float>> sample;
  // Only the patterns chosen by overlap_sample are made. Each becomes one flat row of floats,
  // inputs first and targets after them, and the input count passed to overlap_sumerror marks
  // where the targets start.
  for (std::size_t p : overlap_sample(files.patterns)) {
    std::vector<float>& values = sample.emplace_back();
    values.reserve(static_cast<std::size_t>(files.inputs + files.outputs));
    files.pattern(p, [&](float value, std::string_view) { values.push_back(value); });
  }
  tolerance.overlap = overlap_sumerror(sample, static_cast<std::size_t>(files.inputs), files.patterns, classes);
  // The error per output and the overlap are combined here into one figure, which also depends on
  // the numbers of patterns and outputs.
  tolerance.value =
      tolerance_for(tolerance.rms_error, tolerance.overlap, files.patterns, static_cast<std::size_t>(files.outputs));
  return tolerance;
}

// A warning, in the checker's words, where no run of the training files
// stops at their tolerance, or every run stops after its first sweep; with
// the way out.
void warn_of_tolerance(const ImportRequest& request, const TrainingFiles& files, const std::string& parameter_path,
                       Findings& findings) {
  toolkit::TargetBounds bounds;
  const auto inputs = static_cast<std::size_t>(files.inputs);
  // Goes through every pattern, since one target outside the others can move the bounds. The
  // counter k restarts for each pattern and skips the inputs: with 4 inputs and 3 outputs, only
  // the values at 4, 5 and 6 are looked at.
  for (std::size_t p = 0; p < files.patterns; ++p) {
    std::size_t k = 0;
    files.pattern(p, [&](float value, std::string_view) {
      if (k++ >= inputs) bounds.look(value);
    });
  }
  std::optional<toolkit::ToleranceFault> fault = toolkit::tolerance_fault(files.tolerance, bounds);
  if (!fault) return;
  using Kind = toolkit::ToleranceFault::Kind;
  std::string way_out;
  switch (fault->kind) {
    case Kind::below_the_floor:
      // With another import's record, scaling follows that record and not this request, so the
      // advice has to be about the other table.
      if (request.scale_from) {
        way_out = "the other import's targets are not scaled: import its table again without --no-scale";
        break;
      }
      // The range shown is the one a scaled import would use: the request's own bounds where
      // given, else the defaults.
      way_out = "leave out --no-scale, and the targets are scaled into [" +
                toolkit::shortest(request.low_target.value_or(default_low_target)) + ", " +
                toolkit::shortest(request.high_target.value_or(default_high_target)) + "]";
      break;
    case Kind::below_zero:
    case Kind::zero: way_out = "give a --tolerance above 0, or leave it out for one that a run can reach"; break;
    case Kind::above_the_ceiling:
      // The advice names the option the figure came from. A derived tolerance is lowered through
      // --rms, as there is no --tolerance to change.
      way_out = request.tolerance ? "give a smaller --tolerance" : "give a smaller --rms";
      break;
  }
  // A warning does not add to the errors, so the files are still written with this tolerance.
  findings.warning(parameter_path, train::error_tolerance_record, fault->text + "; " + way_out);
}

// Gives one note for the whole table, not one for each value: the total, with the line and column
// of the first as a place to start looking. A count of 0 gives no note, and then the first line
// and column are not used.
void note_filled_in(const WrittenRows::Counted& filled, const TableRows& rows, const ColumnPlan& plan,
                    Findings& findings) {
  if (filled.values == 0) return;
  findings.note(rows.file, filled.first_line,
                filled_in_words(filled.values) + ", the first in " + plan.field_label(filled.first_column));
}

void note_outside(const WrittenRows::Counted& outside, const TableRows& rows, const ColumnPlan& plan,
                  Findings& findings) {
  if (outside.values == 0) return;
  findings.note(rows.file, outside.first_line,
                counted(outside.values, "test value") + (outside.values == 1 ? " lies" : " lie") +
                    " outside the range of the training rows, the first in " + plan.field_label(outside.first_column));
}

void note_unseen(const WrittenRows::Counted& unseen, const TableRows& rows, const ColumnPlan& plan,
                 Findings& findings) {
  if (unseen.values == 0) return;
  // A missing value may be an empty field, which would show as nothing in the message, so it is
  // named in words instead of being echoed.
  const std::string first =
      plan.missing.is_missing(unseen.first_value) ? "a missing value" : toolkit::echoed(unseen.first_value);
  findings.note(rows.file, unseen.first_line,
                counted(unseen.values, "test value") + (unseen.values == 1 ? " is a category" : " are categories") +
                    " the training rows never had, written as zeros: the first " + first + " in " +
                    plan.field_label(unseen.first_column));
}

// The record of what the import decided, with each test row's true class
// or values where the rows hold them; but for its columns, which are the
// plan's.
ImportRecord record_of(const ImportRequest& request, const ImportRecord* other, const ColumnPlan& plan,
                       const Classes& classes, const RowAssignment& assignment, const TableRows& test_rows,
                       const toolkit::Scaling& scaling, network::NetworkShape shape) {
  ImportRecord record;
  // When another import supplied the preparation and no row here is for training, the record goes
  // on naming the table of that import. As soon as there are training rows, it names this
  // request's table.
  record.table = other && assignment.training.empty() ? other->table : request.csv_file;
  record.missing = plan.missing;
  record.classes = classes.names;
  record.low_target = scaling.low_target();
  record.high_target = scaling.high_target();
  record.scaled = scaling.scaled();
  record.shape = shape;
  record.training_rows = assignment.training.size();
  // The name is empty only when no test row comes from the main table and no second table serves
  // as the test set.
  record.test_table = assignment.test.empty() && !assignment.test_of_second_table ? "" : test_rows.file;
  RowValues values(plan, request.decimal_comma ? ',' : '.');
  // Row numbers count within their own table, so the class list has to belong to the same table as
  // test_rows; the wrong list would give a row another row's class.
  const std::vector<std::size_t>& test_classes = assignment.test_of_second_table ? classes.of_test_row : classes.of_row;
  for (std::size_t r : assignment.test) {
    ImportRecord::TestRow& row = record.test_rows.emplace_back();
    row.line = test_rows.line_number(r);
    // Without true answers in the table, the line number is all that is recorded for a test row.
    if (!plan.truth) continue;
    if (plan.classes()) {
      row.true_class = classes.names[test_classes[r]];
    } else {
      values.read(test_rows, r);
      // Values are numbered with the inputs first, so starting at plan.inputs visits just the
      // targets.
      values.visit(plan.inputs, values.size(),
                   [&](std::size_t k, std::string_view field) { row.true_values.push_back(values.value(k, field)); });
    }
  }
  return record;
}

// The training run's files: its settings, and its patterns made from the
// rows by `pattern`.
TrainingFiles training_files(const ImportRequest& request, const ImportRecord* other, const ColumnPlan& plan,
                             const Classes* classes, const RowAssignment& assignment, ValuesOf pattern) {
  const std::size_t inputs = plan.input_neurons();
  // The other import's output count comes first, since its network fixes the shape. Otherwise
  // there is one output for each class, or one for each target column.
  const std::size_t outputs = other     ? static_cast<std::size_t>(other->shape.outputs)
                              : classes ? classes->names.size()
                                        : plan.targets();
  TrainingFiles files;
  files.base = file_name_of(output_name(request));
  files.title = "Patterns from " + file_name_of(request.csv_file) + ": " + counted(inputs, "input") + ", then " +
                counted(outputs, "target") + (classes ? ", one for each class" : "");
  files.inputs = static_cast<std::int32_t>(inputs);
  files.outputs = static_cast<std::int32_t>(outputs);
  // A given --hidden wins. Without training rows the files are for the other import's network, so
  // its hidden count is kept; otherwise the count is worked out from the inputs and outputs.
  files.hidden = static_cast<std::int32_t>(request.hidden.value_or(other && assignment.training.empty()
                                                                       ? static_cast<std::size_t>(other->shape.hidden)
                                                                       : default_hidden(inputs, outputs)));
  files.eta = request.eta.value_or(default_eta);
  files.alpha = request.alpha.value_or(default_alpha);
  files.patterns = assignment.training.size();
  // The tolerance is not set here: it is measured on the patterns this callback makes, so the
  // caller fills it in afterwards.
  files.pattern = std::move(pattern);
  return files;
}

// The prediction run's files of the test rows, for the training run's
// network.
PredictionFiles prediction_files(const TrainingFiles& training, std::size_t datasets, ValuesOf dataset) {
  // The shape is copied from the training files, even when those will not be written, so both runs
  // describe the same network.
  PredictionFiles files;
  files.base = training.base;
  files.inputs = training.inputs;
  files.hidden = training.hidden;
  files.outputs = training.outputs;
  files.datasets = datasets;
  files.dataset = std::move(dataset);
  return files;
}

// What an import says once its files are written: the lines before and
// after those of its columns, and what those are made from. A wide table
// has many, so they are made one by one once the table and its rows are
// gone.
struct Summary {
  std::vector<std::string> before;
  // Moved out of import_steps, so that the column lines can be made after the tables are freed.
  ColumnPlan plan;
  toolkit::Scaling scaling;
  std::vector<std::string> after;
};

// The import's steps in order. Each says what it finds; the first that
// finds an error ends the import with nothing written.
std::optional<Summary> import_steps(const ImportRequest& request, Findings& findings) {
  const char decimal_mark = request.decimal_comma ? ',' : '.';
  // Compares the shortened name with the full one, so the note appears only when something was
  // cut, and never when the request names the output itself.
  if (const std::string stem = std::filesystem::path(request.csv_file).stem().string();
      !request.output_name && shortened_name(stem) != stem)
    findings.note(request.csv_file, 0,
                  "the name " + toolkit::echoed(stem) + " is longer than the " + std::to_string(longest_base) +
                      " characters NAME may have, so that NAME_test.Par fits the programs' file names: the files "
                      "are named " +
                      toolkit::echoed(shortened_name(stem)) + "; give --output NAME for another");
  std::optional<ImportRecord> other;
  if (request.scale_from && !(other = other_import(*request.scale_from, findings))) return std::nullopt;
  // Null when no other import is used. The steps below test this pointer to choose between stored
  // decisions and new ones.
  const ImportRecord* other_record = other ? &*other : nullptr;

  std::optional<Table> main = table_of(request.csv_file, request.separator, request, findings);
  if (!main) return std::nullopt;
  std::optional<ColumnPlan> plan = plan_columns(request, other_record, *main, findings);
  if (!plan) return std::nullopt;
  const TableRows rows = load_rows(request, *plan, *main, findings);
  std::optional<Table> second;
  std::optional<TableRows> test;
  if (request.test_file) {
    // The second table gets the separator found for the main one, so its own first line has no
    // say.
    if (!(second = table_of(*request.test_file, main->separator, request, findings))) return std::nullopt;
    test = load_test_rows(request, other_record, *plan, *second, findings);
  }
  // Loading reports bad rows as findings without stopping, so the errors of both tables appear
  // together before the import ends here. Empty tables are looked for only when there were no such
  // errors.
  if (findings.errors() > 0 || !rows_held(rows, test, findings)) return std::nullopt;

  // Starts with the other import's class names and no row classes. They are replaced when the plan
  // has classes; if not, the names still reach the record.
  Classes classes{other ? other->classes : std::vector<std::string>{}, {}, {}};
  if (plan->classes()) {
    std::optional<Classes> decided =
        decide_classes(request, *plan, other_record, rows, test ? &*test : nullptr, findings);
    if (!decided) return std::nullopt;
    classes = std::move(*decided);
  }
  // Null stands for targets that are plain values. From here on this pointer, not the list of
  // names, tells the two kinds of import apart.
  const Classes* row_classes = plan->classes() ? &classes : nullptr;
  std::optional<RowAssignment> assignment =
      assign_rows(request, rows, test ? &*test : nullptr, row_classes, other.has_value(), findings);
  if (!assignment) return std::nullopt;
  if (row_classes) note_long_runs(request, *assignment, rows, classes, findings);
  // The test rows are either a part of the main table or the whole second table's rows; the
  // numbers in assignment->test are valid only for the table chosen here.
  const TableRows& test_rows = assignment->test_of_second_table ? *test : rows;

  // Another import's choice overrides the request, because its network learnt from targets in that
  // form.
  const bool scaled = other ? other->scaled : request.scale.value_or(true);
  // The targets the pattern file gets, which the record says, so that a
  // score undoes the scaling the network learnt.
  const double low_target = request.low_target.value_or(other ? other->low_target : default_low_target);
  const double high_target = request.high_target.value_or(other ? other->high_target : default_high_target);
  // One bound may come from an option and the other from the record. With a recorded range of 0.1
  // to 0.9, --low 0.95 gives 0.95 < 0.9, which is false, and the import ends.
  if (!(low_target < high_target)) {
    findings.error(*request.scale_from, 0,
                   "its targets " + toolkit::shortest(other->low_target) + " and " +
                       toolkit::shortest(other->high_target) + " with --low " + toolkit::shortest(low_target) +
                       " and --high " + toolkit::shortest(high_target) + " are no range: low < high");
    return std::nullopt;
  }
  const toolkit::Scaling scaling(scaled, low_target, high_target);
  const ClassTargets targets{row_classes ? classes.names.size() : 0, static_cast<float>(low_target),
                             static_cast<float>(high_target)};
  // Another import's columns come with their ranges.
  if (!other && !add_training_ranges(*plan, rows, assignment->training, decimal_mark, findings)) return std::nullopt;
  // Built after the training ranges are in the plan, since scaling and the check for test values
  // outside the range depend on them.
  WrittenRows written(*plan, scaling, targets, decimal_mark);
  note_filled_in(written.filled_in(rows), rows, *plan, findings);
  if (test) note_filled_in(written.filled_in(*test), *test, *plan, findings);
  written.check_scaled(rows, assignment->training, !row_classes, findings);
  if (findings.errors() > 0) return std::nullopt;

  // The callback captures by reference and runs several times: for the tolerance, for its check
  // and for the pattern file. What it refers to must stay in place until write_files returns.
  TrainingFiles training =
      training_files(request, other_record, *plan, row_classes, *assignment, [&](std::size_t p, const ValueOut& out) {
        // A pattern number is a position in the training list, not a row number: with training
        // rows 2 and 5, pattern 1 is row 5.
        const std::size_t r = assignment->training[p];
        written.pattern(rows, r, row_classes ? std::optional(classes.of_row[r]) : std::nullopt, out);
      });
  const Tolerance tolerance = tolerance_of(request, training, row_classes != nullptr);
  // Has to be set before warn_of_tolerance reads it and before the training files are copied into
  // `files`.
  training.tolerance = tolerance.value;
  ImportFiles files;
  // The output name is split in two: out/iris gives the directory out here and the base iris in
  // training_files.
  files.directory = std::filesystem::path(output_name(request)).parent_path().string();
  if (training.patterns > 0) warn_of_tolerance(request, training, files.path_of(training.parameter_file()), findings);

  written.check_scaled(test_rows, assignment->test, false, findings);
  note_outside(written.outside_training_range(test_rows, assignment->test), test_rows, *plan, findings);
  note_unseen(written.unseen_categories(test_rows, assignment->test), test_rows, *plan, findings);
  // The last check before writing. It catches errors in the test rows, which were not looked at
  // with the training rows.
  if (findings.errors() > 0) return std::nullopt;
  const PredictionFiles prediction = prediction_files(
      training, assignment->test.size(),
      [&](std::size_t d, const ValueOut& out) { written.dataset(test_rows, assignment->test[d], out); });

  // Either run is left out when it has no rows, so an import may write training files, prediction
  // files or both.
  if (training.patterns > 0) files.training = training;
  if (prediction.datasets > 0) files.prediction = prediction;
  files.record_name = training.base + ".qvdata";
  const ImportRecord record = record_of(request, other_record, *plan, classes, *assignment, test_rows, scaling,
                                        {training.inputs, training.hidden, training.outputs});
  // The record's text is made only when it is written, and it reads plan->columns then. That is
  // why the plan is not moved into the summary until after write_files.
  files.record = [&](const TextOut& text) { toolkit::write_import_record(record, plan->columns, text); };
  warn_of_stores(files, findings);
  std::optional<std::vector<std::string>> paths = write_files(files, request.force, findings);
  if (!paths) return std::nullopt;

  Summary summary{{}, std::move(*plan), scaling, {}};
  if (row_classes) summary.before.push_back(classes_line(classes.names));
  // The seed is shown with the split, so that the same rows can be held out again.
  if (request.split) summary.before.push_back(held_out_line(assignment->test.size(), rows.size(), *request.seed));
  if (training.patterns > 0)
    summary.after.push_back(tolerance.given ? given_tolerance_line(tolerance.value)
                                            : tolerance_line(tolerance.value, tolerance.rms_error, tolerance.overlap,
                                                             row_classes != nullptr));
  summary.after.push_back(wrote_line(*paths, training.patterns, prediction.datasets));
  return summary;
}

}  // namespace

// The name given is used unchanged. Otherwise the files go beside the table, under its name
// without the extension: data/iris.csv gives data/iris.
std::string output_name(const ImportRequest& request) {
  if (request.output_name) return *request.output_name;
  std::filesystem::path csv(request.csv_file);
  return (csv.parent_path() / shortened_name(csv.stem().string())).string();
}

std::string shortened_name(const std::string& name) {
  // The length is counted in bytes, not characters. Past this line name[longest_base] exists, so
  // the cut below can look at the first byte it would drop.
  if (name.size() <= longest_base) return name;
  // Cut between characters, never inside one of UTF-8's.
  std::size_t end = longest_base;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  // If the limit falls on the second byte of a two-byte character, end has moved back by one and
  // the whole character is dropped.
  return name.substr(0, end);
}

// The tables and rows are locals of import_steps, so their memory is free again by the time the
// summary lines are made here.
int import_csv(const ImportRequest& request, std::ostream& out) {
  hand_back_large_blocks();
  Findings findings;
  std::optional<Summary> summary = import_steps(request, findings);
  // Printed on success too, so that notes and warnings come before the summary.
  findings.print(out);
  if (!summary || findings.errors() > 0) {
    out << "qvdata: nothing written: " << counted(findings.errors(), "error") << '\n';
    return 1;
  }
  const LineOut say = [&](const std::string& line) { out << "qvdata: " << line << '\n'; };
  // Lines go out one at a time in a fixed order: classes and split, then categories and scales by
  // column, then the tolerance and the files written.
  for (const std::string& line : summary->before) say(line);
  category_lines(summary->plan, say);
  scale_lines(request, summary->plan, summary->scaling, say);
  for (const std::string& line : summary->after) say(line);
  return 0;
}

}  // namespace data
