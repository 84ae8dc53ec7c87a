/*
 * Scores a results table against the true values kept in the import record. The record is read
 * first, then the results, which must match its test rows in number and label and must equal what
 * the model's present weights give when the outputs are computed again. Findings go to the error
 * stream before any score is printed, and a failed check leaves the output stream untouched. After
 * that the record's classes decide the kind of score: accuracy and a confusion table with classes,
 * a root mean square error per target without.
 */
#include "data/score.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "data/class_rule.h"
#include "data/prediction_model.h"
#include "data/results_table.h"
#include "predict/dataset_table.h"
#include "predict/network_outputs.h"
#include "toolkit/findings.h"
#include "toolkit/import_record.h"
#include "toolkit/scaling.h"
#include "toolkit/shown_text.h"
#include "toolkit/tsv_text.h"

namespace data {
namespace {

using toolkit::ImportRecord;
using toolkit::tsv_field;
using toolkit::tsv_line;
using Role = ImportRecord::Role;

constexpr int scored = 0;
constexpr int not_scored = 1;

// What a class score shows for a dataset with no class: one with an output
// that is not a number.
constexpr const char* no_class = "(none)";

std::string decimals(double value, int digits) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, value);
  return text;
}

// The results of one dataset: its printed outputs, each ten times the output.
struct DatasetResults {
  // One entry for each output, in the network's order; an empty one stands for an output printed
  // as NaN.
  std::vector<std::optional<double>> outputs;
  bool any_not_a_number() const {
    return std::any_of(outputs.begin(), outputs.end(), [](const std::optional<double>& o) { return !o; });
  }
};

// Holds the state of one scoring. `run` is for a single call, since matching appends to results_
// and findings gather in findings_.
class Score {
 public:
  Score(const ScoreRequest& request, std::ostream& out, std::ostream& errors)
      : request_(request),
        out_(out),
        errors_(errors),
        record_path_(request.name + ".qvdata"),
        results_path_(request.name + "_test.out"),
        shown_name_(toolkit::visible(request.name)) {}

  int run() {
    const bool done = read_and_match();
    // Printed on success too, so that findings which do not stop the scoring are still shown.
    findings_.print(errors_);
    if (!done) return not_scored;
    if (record_.classes.empty())
      score_targets();
    else
      score_classes();
    return scored;
  }

 private:
  // The order of the checks matters: match proves there is a row for each output of each test row,
  // and made_with_the_model then indexes the rows without a bounds check. It also fills record_
  // and results_, on which both scores rest.
  bool read_and_match() {
    toolkit::ReadRecord read = toolkit::read_import_record(record_path_);
    if (!read.record) return fail(record_path_, 0, read.error);
    record_ = std::move(*read.record);
    if (record_.test_rows.empty()) return fail(record_path_, 0, "the import wrote no test rows");
    if (!record_.has_truth())
      return fail(record_path_, 0,
                  "its test rows are new rows without their true values: there is nothing to score them against");
    ReadResults results = read_results_table(results_path_);
    if (!results.rows) return fail(results_path_, results.line, results.error);
    return match(*results.rows) && made_with_the_model(*results.rows);
  }

  // Whether the results are what the weights of NAME_test.Par's model, as
  // they are now, make of its datasets: a results table of another model,
  // or of weights trained since, is refused.
  bool made_with_the_model(const std::vector<ResultRow>& rows) {
    std::optional<PredictionModel> model =
        read_prediction_model({request_.name, std::nullopt, false}, record_, findings_);
    if (!model) return false;
    const predict::PredictionSettings& settings = model->settings;
    // A negative count is turned down before the cast, which would make it a huge number. Equality
    // with the test rows keeps the dataset index below in step with the results.
    if (settings.dataset_count < 0 || static_cast<std::size_t>(settings.dataset_count) != record_.test_rows.size())
      return fail(model->parameter_file, 0,
                  "it gives " + std::to_string(settings.dataset_count) + " datasets, but " + shown_name_ +
                      ".qvdata holds " + std::to_string(record_.test_rows.size()) + " test rows: run the import again");
    predict::DatasetTable datasets(settings.dataset_count, settings.shape.inputs);
    if (std::optional<std::string> why = read_model_datasets(*model, datasets))
      return fail(model->dataset_file, 0, *why);
    predict::NetworkOutputs outputs(settings.dataset_count, settings.shape);
    predict::compute_outputs(model->weights, datasets, outputs);
    // Rows run dataset by dataset, with the outputs in order inside each. With three outputs, the
    // second output of the second dataset is row 1 * 3 + 1 = 4, counting from 0.
    for (std::size_t d = 0; d < outputs.datasets(); ++d)
      for (std::size_t j = 0; j < outputs.outputs_per_dataset(); ++j) {
        const ResultRow& row = rows[d * outputs.outputs_per_dataset() + j];
        // The table holds rounded decimals, so the new output is printed the same way and compared
        // as text. Comparing numbers would fail on the digits lost in printing, and NaN would not
        // equal itself.
        const std::string made = printed_output(outputs.outputs(d)[j]);
        if (made == row.field) continue;
        // The first differing row settles the matter: the error names the files concerned, the
        // note shows both values, and the rest of the table is not compared.
        findings_.error(results_path_, row.line,
                        results_path_shown() + " was not made with " + toolkit::visible(model->weight_file) +
                            " as it is now: run Vosmerk on " + toolkit::visible(model->parameter_file) + " again");
        findings_.note(results_path_, row.line,
                       "the line shows " + toolkit::echoed(row.field) + ", where those weights give " +
                           toolkit::echoed(made) + " for test row " + std::to_string(d + 1));
        return false;
      }
    return true;
  }

  std::string results_path_shown() const { return toolkit::visible(results_path_); }

  // Returns false so that a check can record its error and leave in one statement.
  bool fail(const std::string& file, std::size_t line, std::string text) {
    findings_.error(file, line, std::move(text));
    return false;
  }

  // Rows match by their order: each dataset's outputs in a row each, with
  // the dataset's test row number as its label.
  bool match(const std::vector<ResultRow>& rows) {
    const auto outputs = static_cast<std::size_t>(record_.shape.outputs);
    const std::size_t datasets = record_.test_rows.size();
    // Five test rows with three outputs need exactly 15 rows. Zero outputs are refused apart,
    // since an empty table would otherwise satisfy the product.
    if (outputs == 0 || rows.size() != datasets * outputs)
      return fail(results_path_, 0,
                  "it holds " + std::to_string(rows.size()) + " rows, but " + shown_name_ + ".qvdata's " +
                      std::to_string(datasets) + " test rows with " + std::to_string(outputs) + " outputs each make " +
                      std::to_string(datasets * outputs) + "; run Vosmerk on " + shown_name_ + "_test.Par again");
    for (std::size_t d = 0; d < datasets; ++d) {
      DatasetResults dataset;
      for (std::size_t j = 0; j < outputs; ++j) {
        const ResultRow& row = rows[d * outputs + j];
        // Compared as text after the padding blanks are gone, so the second dataset's rows must
        // say "2" and nothing else. This catches rows that are out of order although their number
        // is right.
        if (row.label != std::to_string(d + 1))
          return fail(results_path_, row.line,
                      "the label is " + toolkit::echoed(row.label) + ", but the row belongs to test row " +
                          std::to_string(d + 1) + ": the results are not those of " + shown_name_ + "_test.dat");
        dataset.outputs.push_back(row.value);
      }
      results_.push_back(std::move(dataset));
    }
    return true;
  }

  // Counts datasets, not outputs: one with two NaN outputs counts once.
  std::size_t not_numbers() const {
    return static_cast<std::size_t>(
        std::count_if(results_.begin(), results_.end(), [](const DatasetResults& d) { return d.any_not_a_number(); }));
  }

  void score_classes() {
    const std::size_t classes = record_.classes.size();
    // cells[true class][predicted class], the last column for no class.
    std::vector<std::vector<std::size_t>> cells(classes, std::vector<std::size_t>(classes + 1, 0));
    std::size_t right = 0;
    for (std::size_t d = 0; d < results_.size(); ++d) {
      // The class's place in the record's list serves as its row in `cells`, and the predicted
      // class is numbered by the same list.
      auto truth = std::find(record_.classes.begin(), record_.classes.end(), *record_.test_rows[d].true_class);
      const auto t = static_cast<std::size_t>(truth - record_.classes.begin());
      if (t == classes) continue;  // the import knows every test row's class
      std::optional<std::size_t> p = predicted_class(results_[d].outputs);
      // A dataset without a predicted class goes into the extra last column. An empty optional
      // never equals `t`, so it also counts as wrong.
      ++cells[t][p.value_or(classes)];
      if (p == t) ++right;
    }
    const std::size_t all = results_.size();
    // The divisor is not zero: an import without test rows was refused earlier, and match adds one
    // result per test row. With 45 right of 50 this gives 0.9.
    const double accuracy = static_cast<double>(right) / static_cast<double>(all);
    std::vector<std::string> names = record_.classes;
    // Takes index `classes`, the number of the extra column. It serves as a predicted class alone,
    // as true classes stop before it.
    names.push_back(no_class);
    if (request_.format == ScoreFormat::tsv) {
      out_ << tsv_line({"accuracy", decimals(accuracy, 6), std::to_string(right), std::to_string(all)});
      // All cells are written, zeros included, so two classes give 2 * 3 = 6 confusion lines.
      for (std::size_t t = 0; t < classes; ++t)
        for (std::size_t p = 0; p <= classes; ++p)
          out_ << tsv_line({"confusion", tsv_field(names[t]), tsv_field(names[p]), std::to_string(cells[t][p])});
      out_ << tsv_line({"not_a_number", std::to_string(not_numbers())});
      return;
    }
    out_ << "accuracy: " << decimals(accuracy, 4) << " (" << right << " of " << all << ")\n";
    out_ << "confusion: the true class in rows, the predicted class in columns\n";
    std::vector<std::string> shown_names;
    for (const std::string& name : names) shown_names.push_back(toolkit::name_shown(name));
    // Lined up by the columns the names take as shown, not their bytes.
    std::vector<std::size_t> name_widths;
    for (const std::string& name : shown_names) name_widths.push_back(toolkit::shown_width(name));
    // The name for no class is left out, because it never heads a row.
    std::size_t first_width = 0;
    for (std::size_t t = 0; t < classes; ++t) first_width = std::max(first_width, name_widths[t]);
    std::vector<std::size_t> widths;
    // A column is as wide as its name or its longest count. A name 3 wide above a count of 1200
    // makes the column 4 wide, and the name gets one blank in front.
    for (std::size_t p = 0; p <= classes; ++p) {
      std::size_t width = name_widths[p];
      for (std::size_t t = 0; t < classes; ++t) width = std::max(width, std::to_string(cells[t][p]).size());
      widths.push_back(width);
    }
    std::string heading(first_width, ' ');
    for (std::size_t p = 0; p <= classes; ++p)
      heading += "  " + std::string(widths[p] - name_widths[p], ' ') + shown_names[p];
    out_ << heading << '\n';
    for (std::size_t t = 0; t < classes; ++t) {
      // Class names are padded on the right and counts on the left, so the digits line up under
      // the end of each heading.
      std::string line = shown_names[t] + std::string(first_width - name_widths[t], ' ');
      for (std::size_t p = 0; p <= classes; ++p) {
        std::string count = std::to_string(cells[t][p]);
        line += "  " + std::string(widths[p] - count.size(), ' ') + count;
      }
      out_ << line << '\n';
    }
    out_ << "not a number: " << not_numbers() << " of " << all << " datasets\n";
  }

  // Target j, output j and true value j belong together, so the targets' order in the record must
  // be that of the network's outputs.
  void score_targets() {
    std::vector<const ImportRecord::Column*> targets = record_.with_role(Role::target);
    const toolkit::Scaling scaling(record_);
    for (std::size_t j = 0; j < targets.size(); ++j) {
      const ImportRecord::Column& column = *targets[j];
      double squares = 0.0;
      std::size_t numbers = 0;
      for (std::size_t d = 0; d < results_.size(); ++d) {
        const std::optional<double>& printed = results_[d].outputs[j];
        // A NaN output is left out of both the sum and the count. Errors of 3 and 4 beside one NaN
        // give sqrt(25 / 2), about 3.54, not a division by 3.
        if (!printed) continue;
        // Vosmerk prints ten times the output.
        const double value = scaling.value_of_output(column, *printed / 10.0);
        // Both sides are in the column's own units, as the output has been scaled back, so the
        // error printed is in those units too.
        const double error = value - record_.test_rows[d].true_values[j];
        squares += error * error;
        ++numbers;
      }
      // Stays empty when no output of this target is a number, which prints "none" and avoids
      // dividing by zero.
      std::optional<double> rmse;
      if (numbers > 0) rmse = std::sqrt(squares / static_cast<double>(numbers));
      if (request_.format == ScoreFormat::tsv)
        out_ << tsv_line({"rmse", tsv_field(column.name), rmse ? decimals(*rmse, 6) : "none"});
      else
        out_ << "rmse: " << toolkit::name_shown(column.name) << ' ' << (rmse ? decimals(*rmse, 4) : "none") << '\n';
    }
    if (request_.format == ScoreFormat::tsv)
      out_ << tsv_line({"not_a_number", std::to_string(not_numbers())});
    else
      out_ << "not a number: " << not_numbers() << " of " << results_.size() << " datasets\n";
  }

  // The request and both streams are held by reference and must outlive this object.
  const ScoreRequest& request_;
  std::ostream& out_;
  std::ostream& errors_;
  const std::string record_path_;
  const std::string results_path_;
  const std::string shown_name_;  // NAME comes from the command line
  toolkit::Findings findings_;
  ImportRecord record_;
  // One entry per test row, in the record's order, once match has succeeded.
  std::vector<DatasetResults> results_;
};

}  // namespace

int score(const ScoreRequest& request, std::ostream& out, std::ostream& errors) {
  // The temporary lives until run returns, within the lifetime of the arguments it refers to.
  return Score(request, out, errors).run();
}

}  // namespace data
