// The check of a prediction parameter file, its weight file and its dataset
// file.

#include "check/prediction_check.h"

#include <algorithm>
#include <filesystem>
#include <span>

#include "check/file_checks.h"
#include "check/parameter_check.h"
#include "check/program_reads.h"
#include "check/raw_file.h"
#include "check/row_check.h"
#include "check/stopped_weights_check.h"
#include "check/training_range.h"
#include "check/weight_file_check.h"
#include "predict/prediction_records.h"
#include "predict/prediction_stores.h"
#include "record_io/checked_size.h"
#include "record_io/checker_reads.h"
#include "toolkit/counted.h"
#include "toolkit/error_words.h"
#include "toolkit/findings.h"
#include "toolkit/fitting_imports.h"
#include "toolkit/line_survey.h"
#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"
#include "toolkit/text_scan.h"

namespace check {

using toolkit::counted;
using toolkit::echoed;
using toolkit::Findings;
using toolkit::LineSurvey;
using toolkit::quoted_words;
using toolkit::shape_text;
using toolkit::visible;
using toolkit::WeightFit;

namespace {

using record_io::count_or_zero;
using record_io::ErrorNumber;

constexpr Reader vosmerk{"Vosmerk", "prediction"};

// Inputs the trained network can make little of, dataset by dataset as they
// are read: beyond the logistic's useful range, or, for the test rows of an
// import, far outside the range of its training rows.
struct DatasetValues {
  DatasetValues(const std::string& parameter_file, std::int32_t inputs, Findings& d)
      : range(parameter_file, inputs, d) {}

  // The two watches number the inputs differently: saturation takes them from 1, as a reader
  // counts, and range takes the index from 0. Both take the dataset from 1.
  void look(const predict::DatasetTable& table, std::size_t dataset, std::size_t line) {
    std::span<const float> inputs = table.inputs(dataset);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      saturation.look(inputs[i], i + 1, dataset + 1, line);
      range.look(inputs[i], i, dataset + 1, line);
    }
  }

  // Told once every dataset is known to be in line.
  void report(const std::string& name, Findings& d) const {
    saturation.report(name, "dataset",
                      "it alone can put a hidden neuron's net input far beyond 10 or below -10, where the logistic "
                      "is flat and the outputs hardly change with the inputs; scale the datasets as the training "
                      "patterns were (qvdata import --scale-from NAME.qvdata does)",
                      d);
    range.report(name, d);
  }

  SaturationWatch saturation;
  TrainingRangeWatch range;
};

// Checks one parameter file in one call of run. It keeps references to the caller's file name,
// memory figure and findings, which must outlive it. The settings and the flags at the end carry
// results from one step to the next, so the steps depend on the order in which run calls them.
class PredictionCheck {
 public:
  PredictionCheck(const std::string& file, const UsableMemory& memory, Findings& findings)
      : file_(file), shown_file_(visible(file)), memory_(memory), d_(findings) {}

  // Nothing may use the counts or names before check_parameter_records has passed them, because
  // after a shift they hold values from the wrong lines. check_names must run before the datasets
  // and weights are looked at, since it sets the flags that let those checks go ahead.
  std::string run() {
    raw_ = read_raw_file(file_);
    InspectedFile parameters = read_prediction_parameters(file_, settings_);
    if (!check_parameter_records(file_, vosmerk, raw_, parameters, records(), d_)) return summary();
    usable_ = true;
    check_names();
    check_shape_counts(file_, "Vosmerk", settings_.shape,
                       {predict::inputs_record, predict::hidden_record, predict::outputs_record}, d_);
    // Zero or below is a warning, because the run still works; the checks further on take such a
    // count as zero.
    if (settings_.dataset_count <= 0)
      d_.warning(file_, predict::datasets_record,
                 "the number of datasets is " + std::to_string(settings_.dataset_count) +
                     ": Vosmerk reads no dataset and its table has its heading alone");
    check_store_size(file_, "Vosmerk", "dataset", predict::store_bytes(settings_), memory_, d_);
    if (dataset_ok_) check_datasets();
    if (weights_ok_) check_weights();
    // Asks for a good name, not for a weight file that opens: weights left by a stopped run matter
    // most when the weight file itself is missing. When the parameter file names the stopped
    // weights themselves, this is left out and check_weights tells it.
    if (weight_name_ok_ && !same_file(weight_name(), stopped_weights_beside(weight_name())))
      check_stopped_weights(stopped_weights_beside(weight_name()), settings_.shape, shown_file_, StoppedUse::prediction,
                            d_);
    return summary();
  }

 private:
  // Built anew from the settings at each call, so it shows the values read only after
  // read_prediction_parameters has filled them.
  std::vector<RecordAsRead> records() {
    return records_as_read<predict::PredictionSettings>(predict::prediction_records, settings_);
  }
  std::string weight_name() const { return record_io::trimmed_file_name(settings_.weight_file_name.view()); }
  std::string dataset_name() const { return record_io::trimmed_file_name(settings_.dataset_file_name.view()); }
  std::string results_name() const { return record_io::trimmed_file_name(settings_.results_file_name.view()); }

  // A file Vosmerk connects with status "old": it must be there.
  bool check_input_file(std::size_t line, const char* what, const std::string& name) {
    // Asked before open_failure, so that a FIFO is not tried at all. The result is false although
    // this is a mere warning, because the checks that follow would read the file.
    if (std::optional<std::string> why = left_unread(name)) {
      d_.warning(file_, line, std::string(what) + " " + echoed(name) + " " + *why);
      return false;
    }
    std::optional<record_io::StatementFailure> failure = open_failure(name);
    if (!failure) return true;
    // Only a missing file can be the fault of how its name was written, so the search for a blank
    // or a byte order mark is kept to this case.
    if (failure->number == ErrorNumber::file_not_found)
      explain_missing_name(file_, vosmerk, raw_, line, name, d_,
                           std::string(what) + " " + echoed(name) + " does not exist: Vosmerk stops with \"" +
                               failure->words + "\"; check the name");
    else
      d_.error(
          file_, line,
          std::string(what) + " " + echoed(name) + " cannot be read: Vosmerk stops with \"" + failure->words + "\"");
    return false;
  }

  void check_names() {
    // The three names, records 1 to 3.
    constexpr std::size_t names = predict::results_file_record;
    const std::vector<RecordAsRead> read = records();
    std::vector<std::string> whole = whole_first_values(file_, names);
    // Fewer values than names may come back. The resize fills up with empty strings, so that the
    // loop can index all three, and check_name_record tells an empty one as a blank name.
    whole.resize(names);
    bool ok[names];
    for (std::size_t k = 0; k < names; ++k)
      ok[k] = check_name_record(file_, vosmerk, raw_, k + 1, read[k], whole[k], d_);
    // The record constants count from 1 and the array from 0.
    const bool weight_ok = ok[predict::weight_file_record - 1];
    const bool dataset_ok = ok[predict::dataset_file_record - 1];
    weight_name_ok_ = weight_ok;
    // The order of the && matters: a name that was cut or is blank has its finding already, and
    // looking for a file under it would add a second, misleading one.
    weights_ok_ = weight_ok && check_input_file(predict::weight_file_record, "the weight file", weight_name());
    dataset_ok_ = dataset_ok && check_input_file(predict::dataset_file_record, "the dataset file", dataset_name());
    // A results name that is not the one written is not worth testing for writing or comparing
    // with the others.
    if (!ok[predict::results_file_record - 1]) return;
    constexpr std::size_t results_line = predict::results_file_record;
    if (std::optional<std::string> why = unwritable(results_name(), "Vosmerk"))
      d_.error(file_, results_line, "the results file " + echoed(results_name()) + " " + *why);
    // Compared only with names that passed their own check. If all three names lead to one file,
    // the weight file alone is mentioned.
    if (weight_ok && same_file(results_name(), weight_name()))
      d_.error(file_, results_line,
               "the results file is the weight file: Vosmerk connects one file twice and the second connection "
               "stops the run with " +
                   quoted_words(ErrorNumber::open_failure) + "; name another results file");
    else if (dataset_ok && same_file(results_name(), dataset_name()))
      d_.error(file_, results_line,
               "the results file is the dataset file: Vosmerk connects one file twice and the second connection "
               "stops the run with " +
                   quoted_words(ErrorNumber::open_failure) + "; name another results file");
  }

  void check_datasets() {
    const std::size_t datasets = count_or_zero(settings_.dataset_count);
    // A dataset is its inputs and a label, so 4 inputs make 5 values.
    const std::size_t values = count_or_zero(settings_.shape.inputs) + 1;
    // Divides instead of multiplying, since the product of two counts from a file could overflow;
    // the test for zero guards the division. With 10 inputs and 5,000,000 datasets, 11 values are
    // more than 50,000,000 / 5,000,000 = 10, so the file is not read.
    if (datasets > 0 && values > most_values_checked / datasets) {
      d_.note(file_, predict::datasets_record,
              "the dataset file is not read: the counts ask for more values than qvcheck reads");
      return;
    }
    const std::string name = dataset_name();
    if (beyond_what_is_checked(name, read_raw_file(name, 0), "Vosmerk", d_)) return;
    // Sized by the counts of the parameter file, so it is made only after they have passed the
    // limit above.
    predict::DatasetTable table(settings_.dataset_count, settings_.shape.inputs);
    RowLayout layout{
        name,
        "Vosmerk",
        "dataset",
        values,
        counted(count_or_zero(settings_.shape.inputs), "input") +
            ", then a label; quote a label that holds "
            "blanks, commas or slashes",
        0,
        datasets,
        "set the number of datasets (line " + std::to_string(predict::datasets_record) + " of " + shown_file_ + ")"};
    LineSurvey lines(name);
    RowCheck rows(layout, lines, d_);
    DatasetValues watch(file_, settings_.shape.inputs, d_);
    // Goes up for failed reads too, so that it stays the index of the dataset just read. The
    // values are looked at only when the read worked.
    std::size_t reads = 0;
    read_dataset_file(name, table, [&](const record_io::InspectedRead& read) {
      rows.take(read);
      if (!read.failure) watch.look(table, reads, static_cast<std::size_t>(read.first_record));
      ++reads;
    });
    // Watches speak only when the rows are in line; otherwise a value may belong to another input
    // or dataset, and a warning about it would mislead.
    if (rows.finish()) watch.report(name, d_);
  }

  void check_weights() {
    const network::NetworkShape shape = settings_.shape;
    std::optional<std::size_t> floats = network::WeightSet::float_count(shape);
    // Without a count of weights, or with more than the limit, the check ends without a finding of
    // its own; run has already held the stores against the memory.
    if (!floats || *floats > most_values_checked) return;
    const std::string name = weight_name();
    const std::string stopped = stopped_weights_beside(name);
    // An empty file is told apart from one that does not fit, because its likely cause is a
    // training run that stopped early. The stopped weights are offered only if they exist and are
    // not this same file.
    if (empty_file(name)) {
      std::error_code error;
      d_.error(name, 0,
               "is empty, as a training run leaves its weight file when it stops before its final writes (Quendar "
               "writes the weights only once it converges): Vosmerk stops with " +
                   quoted_words(ErrorNumber::end_of_file) +
                   (std::filesystem::exists(stopped, error) && !same_file(name, stopped)
                        ? "; " + echoed(stopped) + " beside it holds the weights that a stopped run reached"
                        : std::string()));
      return;
    }
    if (beyond_what_is_checked(name, read_raw_file(name, 0), "Vosmerk", d_)) return;
    WeightFileCheck check = check_weight_file(name, shape);
    const WeightFit& fit = check.fit;
    if (fit.fits) {
      // The weights fit and the run works, so this is a note: it says what kind of network the
      // outputs come from.
      if (same_file(name, stopped))
        d_.note(name, 0,
                std::string(stopped_weights_hold) +
                    ": the outputs are those of a network still in training; to "
                    "train on from them, " +
                    going_on_from_stopped_weights);
      return;
    }
    // A misfit need not stop the run. Without a failure the reads all succeed, and the numbers
    // simply land in the wrong places, which the user would not notice.
    std::string outcome = fit.failure ? "Vosmerk stops with \"" + fit.failure->words + "\""
                                      : "Vosmerk puts weights in the wrong places and prints outputs that mean nothing";
    d_.error(name, fit.line,
             "the weights do not fit the shape " + shape_text(shape) + " of " + shown_file_ + ": " + fit.why + "; " +
                 outcome);
    if (!check.searched) return;
    // A weight file beside the records of other imports is most likely
    // one of theirs: every model of a directory trains into one file.
    if (std::string note = toolkit::fitting_imports_note(toolkit::imports_the_rows_fit(name, shape)); !note.empty())
      d_.note(name, 1, note);
    // The first shape goes in bare and later ones after " or ". The text stays empty when no shape
    // was found, and that picks the branch below.
    std::string fitting;
    for (network::NetworkShape other : check.fitting) fitting += (fitting.empty() ? "" : " or ") + shape_text(other);
    // Three cases: shapes that fit are named; after a full search it can be said that none fits;
    // after a partial search, only that none was found.
    if (!fitting.empty())
      d_.note(name, 1, "its rows fit the shape " + fitting + "; give the counts of the training run in " + shown_file_);
    else if (check.searched_all)
      d_.note(name, 1, "its rows fit no shape: check that it is a weight file written by Quendar");
    else
      d_.note(name, 1, "qvcheck found no shape that its rows fit: check that it is a weight file written by Quendar");
  }

  // Serves the early return as well. The shape is left out unless the records were usable, since
  // its counts might come from the wrong lines. It is printed as read, so 4, 3 and 1 give 4-3-1,
  // while a negative number of datasets shows as 0.
  std::string summary() const {
    std::string text = shown_file_ + ": prediction parameter file";
    if (!usable_) return text;
    return text + "; shape " + std::to_string(settings_.shape.inputs) + "-" + std::to_string(settings_.shape.hidden) +
           "-" + std::to_string(settings_.shape.outputs) + ", " +
           counted(count_or_zero(settings_.dataset_count), "dataset");
  }

  const std::string& file_;
  const std::string shown_file_;  // as the messages show it
  const UsableMemory& memory_;
  Findings& d_;
  RawFile raw_;
  predict::PredictionSettings settings_;
  // The flags start as false, so a step that returns early leaves the checks behind it switched
  // off.
  bool usable_ = false;
  // Says that the weight file's name is the one written; weights_ok_ also requires that the file
  // can be opened.
  bool weight_name_ok_ = false;
  bool weights_ok_ = false;
  bool dataset_ok_ = false;
};

}  // namespace

// The object lives for this one expression, which is long enough for the references it keeps; the
// summary is returned as a string of its own.
std::string check_prediction_files(const std::string& parameter_file, const UsableMemory& memory, Findings& findings) {
  return PredictionCheck(parameter_file, memory, findings).run();
}

}  // namespace check
