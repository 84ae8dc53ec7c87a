/*
 * Gathers what a prediction needs from an earlier import: the network's shape, the paths of its
 * files and its weights, checked against the import's record. ModelReader works in three steps,
 * shape, agreement with the record, then weights, and each step relies on what the earlier ones
 * left in model_. The first step that fails puts an error into the findings, and no model is
 * returned. The datasets are read by a separate call, which takes its path from the finished
 * model.
 */
#include "data/prediction_model.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "network/file_names.h"
#include "predict/dataset_file.h"
#include "predict/prediction_units.h"
#include "record_io/checker_reads.h"
#include "record_io/connection.h"
#include "toolkit/counted.h"
#include "toolkit/file_bytes.h"
#include "toolkit/fitting_imports.h"
#include "toolkit/line_survey.h"
#include "toolkit/shown_text.h"
#include "toolkit/weight_fit.h"

namespace data {
namespace {

using toolkit::counted;
using toolkit::Findings;
using toolkit::shape_counts;
using toolkit::shape_text;

// An absolute file name replaces the directory, by the rule of the path's / operator, and an empty
// directory leaves the name as it is.
std::string in_directory(const std::string& directory, const std::string& file) {
  return (std::filesystem::path(directory) / file).string();
}

// Why a file cannot be read whole, or nothing.
std::optional<std::string> unreadable(const std::string& path) {
  // Pipes are turned away first: opening one can block, and its data can be read only once, while
  // a weight file may be gone through several times here.
  if (toolkit::is_fifo(path)) return std::string(toolkit::fifo_left_unread);
  std::error_code error;
  // A directory can pass the access test below, so it is told apart here. If its status cannot be
  // had, the answer is false and access gives the reason.
  if (std::filesystem::is_directory(path, error)) return std::string("cannot be read: ") + std::strerror(EISDIR);
  if (::access(path.c_str(), R_OK) != 0) return std::string("cannot be read: ") + std::strerror(errno);
  return std::nullopt;
}

// Reads the parameter records as Vosmerk does: the failure's words, or nothing.
std::optional<std::string> read_parameter_file(const std::string& path, predict::PredictionSettings& settings) {
  if (std::optional<record_io::StatementFailure> failure =
          record_io::connect_for_inspection(predict::parameter_unit, path))
    return failure->words;
  std::optional<record_io::StatementFailure> failure = record_io::run_inspected([&] {
    predict::read_file_names(settings);
    predict::read_counts(settings);
  });
  // Disconnects before the failure is looked at, so the unit is released on either path. When the
  // connection itself failed, the function has already returned.
  record_io::disconnect(predict::parameter_unit);
  if (failure) return failure->words;
  return std::nullopt;
}

// The values on every line of a file, by the free-form read.
std::size_t values_in(const std::string& path) {
  toolkit::LineSurvey lines(path);
  std::size_t values = 0;
  while (lines.next()) values += lines.values();
  return values;
}

class ModelReader {
 public:
  // Source, record and findings are kept by reference and must outlive the reader. For a source
  // named "out/iris" the directory is "out" and the parameter file "out/iris_test.Par".
  ModelReader(const ModelSource& source, const toolkit::ImportRecord& record, Findings& findings)
      : source_(source),
        record_(record),
        findings_(findings),
        directory_(std::filesystem::path(source.name).parent_path().string()) {
    model_.parameter_file = source.name + "_test.Par";
  }

  // Moves the model out at the end, so a reader serves for one call.
  std::optional<PredictionModel> read() {
    if (!read_shape()) return std::nullopt;
    if (!shape_of_the_record()) return std::nullopt;
    if (!read_weights()) return std::nullopt;
    return std::move(model_);
  }

 private:
  bool read_shape() {
    const std::string& par = model_.parameter_file;
    std::error_code error;
    // The status of the link itself is asked for, so a link to nothing counts as there. It then
    // fails as unreadable instead of passing for an import without test rows.
    const bool there = std::filesystem::exists(std::filesystem::symlink_status(par, error));
    if (!there && source_.without_parameter_file) {
      shape_of_record_ = true;
      model_.settings.shape = record_.shape;
      model_.weight_file = source_.weight_file.value_or(in_directory(directory_, network::final_weights_name));
      findings_.note(par, 0,
                     "does not exist (an import without test rows writes none): the network is " +
                         toolkit::visible(source_.name) + ".qvdata's, " + shape_counts(record_.shape) +
                         ", with the weights of " + toolkit::visible(model_.weight_file));
      return true;
    }
    if (std::optional<std::string> why = unreadable(par)) return fail(par, 0, *why);
    if (std::optional<std::string> words = read_parameter_file(par, model_.settings))
      return fail(par, 0, "Vosmerk would stop with \"" + *words + "\"; run the import again");
    const std::string weights = record_io::trimmed_file_name(model_.settings.weight_file_name.view());
    // A weight file given by the caller is used as it stands; only the name from the parameter
    // file is put into the import's directory.
    model_.weight_file = source_.weight_file.value_or(in_directory(directory_, weights));
    model_.dataset_file =
        in_directory(directory_, record_io::trimmed_file_name(model_.settings.dataset_file_name.view()));
    return true;
  }

  // Inputs and outputs must equal the record's, but the hidden count may differ: with 4 inputs, 8
  // hidden and 3 outputs on record, 12 hidden neurons pass and 5 inputs do not. In the message,
  // std::max keeps a negative count from turning into a huge unsigned one.
  bool shape_of_the_record() {
    const network::NetworkShape shape = model_.settings.shape;
    const network::NetworkShape meant = record_.shape;
    if (shape.inputs != meant.inputs || shape.outputs != meant.outputs)
      return fail(model_.parameter_file, 0,
                  "its network " + shape_counts(shape) + " does not have the " +
                      counted(static_cast<std::size_t>(std::max(meant.inputs, 0)), "input") + " and " +
                      counted(static_cast<std::size_t>(std::max(meant.outputs, 0)), "output") + " of " +
                      toolkit::visible(source_.name) + ".qvdata's " + shape_counts(meant) + ": run the import again");
    if (shape.hidden <= 0)
      return fail(model_.parameter_file, 0, "its network " + shape_counts(shape) + " has no hidden neuron");
    return true;
  }

  bool read_weights() {
    const std::string& file = model_.weight_file;
    const network::NetworkShape shape = model_.settings.shape;
    if (std::optional<std::string> why = unreadable(file)) return fail(file, 0, *why);
    const std::optional<std::size_t> needed = network::WeightSet::float_count(shape);
    std::error_code error;
    // If the size cannot be had, error is set and bytes means nothing, so the comparison is
    // skipped and the fit below decides.
    const std::uintmax_t bytes = std::filesystem::file_size(file, error);
    // A file of fewer bytes than the shape needs values cannot hold them:
    // told without the stores of the shape.
    if (!needed || (!error && *needed > bytes)) return misfit(0, values_in(file), needed, "");
    model_.weights = network::WeightSet(shape);
    std::size_t values = 0;
    // Fills model_.weights while the callback adds up the values of the lines, a sum that misfit
    // needs for its message.
    const toolkit::WeightFit fit =
        toolkit::fit_weight_file(file, shape, &model_.weights, [&values](std::size_t line) { values += line; });
    if (fit.fits) return true;
    // Where a value is the fault, the counts of values mean nothing.
    if (fit.decimal_comma || (fit.failure && fit.failure->number != record_io::ErrorNumber::end_of_file))
      return fail(file, fit.line,
                  "its rows do not fit the shape " + shape_text(shape) + " of " + toolkit::visible(source_of_shape()) +
                      ": " + fit.why);
    return misfit(fit.line, values, needed, fit.why);
  }

  // Tells both counts, such as 51 values where 59 are needed, and adds a note when other imports
  // fit the rows. Like fail, it returns false, so that a step can return it directly.
  bool misfit(std::size_t line, std::size_t values, std::optional<std::size_t> needed, const std::string& why) {
    const std::string file = model_.weight_file;
    const network::NetworkShape shape = model_.settings.shape;
    findings_.error(file, line,
                    "it holds " + counted(values, "value") + ", but the shape " + shape_text(shape) + " of " +
                        toolkit::visible(source_of_shape()) + " needs " +
                        (needed ? std::to_string(*needed) : std::string("more than a machine holds")) +
                        (why.empty() ? "" : ": " + why) + "; these are not the weights of " +
                        toolkit::visible(source_.name) + "'s network");
    if (std::string note = toolkit::fitting_imports_note(toolkit::imports_the_rows_fit(file, shape)); !note.empty())
      findings_.note(file, 1, note);
    return false;
  }

  // The file that gives the shape.
  std::string source_of_shape() const { return shape_of_record_ ? source_.name + ".qvdata" : model_.parameter_file; }

  bool fail(const std::string& file, std::size_t line, std::string text) {
    findings_.error(file, line, std::move(text));
    return false;
  }

  const ModelSource& source_;
  const toolkit::ImportRecord& record_;
  Findings& findings_;
  const std::string directory_;
  bool shape_of_record_ = false;  // without NAME_test.Par
  PredictionModel model_;
};

}  // namespace

// Needs a model whose shape came from its parameter file, since dataset_file is set only there.
// The table is to be used only when nothing is returned.
std::optional<std::string> read_model_datasets(const PredictionModel& model, predict::DatasetTable& datasets) {
  const std::string& path = model.dataset_file;
  if (std::optional<std::string> why = unreadable(path)) return why;
  if (std::optional<record_io::StatementFailure> failure =
          record_io::connect_for_inspection(predict::dataset_unit, path))
    return "cannot be read: \"" + failure->words + "\"";
  std::optional<record_io::StatementFailure> failure =
      record_io::run_inspected([&] { predict::read_datasets(datasets); });
  record_io::disconnect(predict::dataset_unit);
  if (failure) return "Vosmerk would stop with \"" + failure->words + "\"; run the import again";
  return std::nullopt;
}

// When the result is empty, findings holds the error that tells why.
std::optional<PredictionModel> read_prediction_model(const ModelSource& source, const toolkit::ImportRecord& record,
                                                     Findings& findings) {
  return ModelReader(source, record, findings).read();
}

}  // namespace data
