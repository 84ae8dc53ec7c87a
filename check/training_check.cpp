// The check of a training parameter file, its pattern file and the weight
// file a continued run would read.

#include "check/training_check.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "check/file_checks.h"
#include "check/parameter_check.h"
#include "check/program_reads.h"
#include "check/row_check.h"
#include "check/stopped_weights_check.h"
#include "check/weight_file_check.h"
#include "network/file_names.h"
#include "record_io/checked_size.h"
#include "record_io/checker_reads.h"
#include "toolkit/counted.h"
#include "toolkit/error_words.h"
#include "toolkit/findings.h"
#include "toolkit/line_survey.h"
#include "toolkit/number_text.h"
#include "toolkit/shown_text.h"
#include "toolkit/text_scan.h"
#include "toolkit/tolerance_reach.h"
#include "train/training_records.h"
#include "train/training_stores.h"

namespace check {

using toolkit::blank_line;
using toolkit::counted;
using toolkit::echoed;
using toolkit::Findings;
using toolkit::first_non_number;
using toolkit::LineSurvey;
using toolkit::quoted_words;
using toolkit::shape_text;
using toolkit::shortest;
using toolkit::unclosed_quote;
using toolkit::visible;

namespace {

using network::error_log_name;
using network::final_weights_name;
using record_io::count_or_zero;
using record_io::ErrorNumber;

constexpr Reader quendar{"Quendar", "training"};

// What the patterns' values mean for the run, pattern by pattern as they are
// read: targets outside [0, 1], inputs that saturate the logistic, and how
// low and how high their errors keep sumerror.
struct PatternValues {
  // Takes p counted from 0 and shows it counted from 1. The values of pattern p must already be in
  // the set, so the caller passes only patterns whose read succeeded.
  void look(const train::PatternSet& set, std::size_t p, std::size_t line, const std::string& name) {
    for (std::size_t i = 0; i < set.inputs(); ++i) saturation.look(set.x(p, i), i + 1, p + 1, line);
    for (std::size_t j = 0; j < set.outputs(); ++j) {
      const double t = set.t(p, j);
      bounds.look(t);
      if (!(t < 0 || t > 1)) continue;
      if (outside++ == 0)
        first_outside = {name, line, toolkit::Severity::warning,
                         "target " + std::to_string(j + 1) + " of pattern " + std::to_string(p + 1) + " is " +
                             shortest(set.t(p, j)) +
                             ", outside [0, 1]: no logistic output reaches it; scale the targets into [0, 1] (qvdata "
                             "import --scale does)"};
      else if (outside == 2)
        second_outside_line = line;
    }
  }

  // Told once every row is known to be in line.
  void report(const std::string& name, Findings& d) const {
    if (outside > 0) d.warning(first_outside.file, first_outside.line, first_outside.text);
    // The first target has its own warning, so the note counts the others: 3 outside give "2 more
    // targets", placed at the line of the second.
    if (outside > 1) d.note(name, second_outside_line, "the same for " + counted(outside - 1, "more target"));
    saturation.report(name, "pattern",
                      "with initial weights within (-1, 1) it alone can put a hidden neuron's net input beyond 10 or "
                      "below -10, where the logistic's slope is below 0.0001 and the neuron barely learns; scale the "
                      "inputs into [0, 1] (qvdata import --scale does)",
                      d);
  }

  SaturationWatch saturation;
  std::size_t outside = 0;
  toolkit::Finding first_outside;
  std::size_t second_outside_line = 0;
  // Takes in every target, also those outside [0, 1], for the test of the Error Tolerance after
  // the last row.
  toolkit::TargetBounds bounds;
};

// Holds the state of one check from the first read to the summary. It keeps references to the file
// name, the memory limits and the findings, so these must outlive it. Later steps rely on fields
// that earlier ones set, so the steps can't be moved freely.
class TrainingCheck {
 public:
  TrainingCheck(const std::string& file, const UsableMemory& memory, Findings& findings)
      : file_(file), shown_file_(visible(file)), memory_(memory), d_(findings) {}

  // The raw file and the settings are read first, since the record check compares the two. If that
  // check fails, the settings can't be relied on and the summary names just the file. After it,
  // check_names must come before the pattern file is read, because it decides whether that file
  // can be opened. A finding in one of the later steps doesn't stop those after it.
  std::string run() {
    raw_ = read_raw_file(file_);
    InspectedFile parameters = read_training_parameters(file_, settings_);
    if (!check_parameter_records(file_, quendar, raw_, parameters, records(), d_)) return summary();
    usable_ = true;
    check_names();
    check_own_files();
    check_settings();
    check_store_size(file_, "Quendar", "pattern", train::store_bytes(settings_), memory_, d_);
    if (pattern_name_ok_) check_pattern_file();
    check_stored_weights();
    return summary();
  }

 private:
  // Built anew from settings_ at each call, so it shows the values as they are at that moment;
  // call it after the parameters are read.
  std::vector<RecordAsRead> records() {
    return records_as_read<train::TrainingSettings>(train::training_records, settings_);
  }
  std::string pattern_name() const { return record_io::trimmed_file_name(settings_.pattern_file_name.view()); }
  std::string report_name() const { return record_io::trimmed_file_name(settings_.report_file_name.view()); }

  void check_names() {
    constexpr std::size_t pattern_line = train::pattern_file_record;
    constexpr std::size_t report_line = train::report_file_record;
    const std::vector<RecordAsRead> read = records();
    std::vector<std::string> whole = whole_first_values(file_, report_line);
    // A short file may give fewer values than there are records up to the report name. Padding
    // with empty strings keeps the lookups below in range. Record numbers start at 1 and the
    // vectors at 0, hence the minus 1.
    whole.resize(report_line);
    pattern_name_ok_ =
        check_name_record(file_, quendar, raw_, pattern_line, read[pattern_line - 1], whole[pattern_line - 1], d_);
    bool report_name_ok =
        check_name_record(file_, quendar, raw_, report_line, read[report_line - 1], whole[report_line - 1], d_);
    if (pattern_name_ok_) {
      const std::string name = pattern_name();
      // Asked before open_failure, so a file that is to be left alone goes no further. Both
      // branches clear pattern_name_ok_, which makes run() skip the pattern file.
      if (std::optional<std::string> why = left_unread(name)) {
        pattern_name_ok_ = false;
        d_.warning(file_, pattern_line, "the pattern file " + echoed(name) + " " + *why);
      } else if (std::optional<record_io::StatementFailure> failure = open_failure(name)) {
        pattern_name_ok_ = false;
        if (failure->number == ErrorNumber::file_not_found)
          explain_missing_name(file_, quendar, raw_, pattern_line, name, d_,
                               "the pattern file " + echoed(name) +
                                   " does not exist: Quendar would create it empty and stop with " +
                                   quoted_words(ErrorNumber::end_of_file) + "; check the name");
        else
          d_.error(
              file_, pattern_line,
              "the pattern file " + echoed(name) + " cannot be read: Quendar stops with \"" + failure->words + "\"");
      }
      // A clash with one of these files is an error but leaves pattern_name_ok_ as it is, so the
      // rows are still checked and reported in the same pass.
      for (const char* own : {final_weights_name, error_log_name}) {
        if (same_file(name, own))
          d_.error(file_, pattern_line,
                   "the pattern file is " + echoed(own) +
                       ", which Quendar also connects for itself: the second connection stops the run with " +
                       quoted_words(ErrorNumber::open_failure) + "; name another pattern file");
      }
    }
    if (report_name_ok) {
      const std::string name = report_name();
      if (std::optional<std::string> why = unwritable(name, "Quendar"))
        d_.error(file_, report_line, "the report file " + echoed(name) + " " + *why);
      // The pattern file comes first and the loop ends at the first match, so a report file gets
      // at most one finding of this kind. If the pattern file is itself one of the fixed names,
      // the message calls it the pattern file.
      for (const std::string& other : {pattern_name(), std::string(final_weights_name), std::string(error_log_name)}) {
        if (!same_file(name, other)) continue;
        std::string what = other == pattern_name() ? "the pattern file" : echoed(other);
        d_.error(file_, report_line,
                 "the report file is " + what +
                     ": Quendar connects one file twice and the second connection "
                     "stops the run with " +
                     quoted_words(ErrorNumber::open_failure) + "; name another report file");
        break;
      }
    }
  }

  void check_settings() {
    check_shape_counts(file_, "Quendar", settings_.shape,
                       {train::inputs_record, train::hidden_record, train::outputs_record}, d_);
    if (settings_.patterns <= 0)
      d_.warning(file_, train::patterns_record,
                 "the number of patterns is " + std::to_string(settings_.patterns) +
                     ": Quendar reads no pattern and has nothing to learn");
    const double eta = settings_.eta;
    // Negated so that a NaN, for which every comparison is false, is warned about along with zero
    // and negative values.
    if (!(eta > 0))
      d_.warning(file_, train::eta_record,
                 "Eta is " + shortest(eta) + ", not greater than 0: " +
                     (eta == 0 ? "no weight ever changes" : "every change moves the weights away from the targets") +
                     ", so the run ends only if a sweep meets the Error Tolerance by chance; use a value such as 0.5");
    const double alpha = settings_.alpha;
    // 0 is allowed and simply means no momentum; 1 is not. Under a steady gradient the changes add
    // up towards 1 / (1 - Alpha) times a single one: 10 times at 0.9, without limit at 1. The
    // negated test catches a NaN too.
    if (!(alpha >= 0 && alpha < 1))
      d_.warning(file_, train::alpha_record,
                 "Alpha is " + shortest(alpha) + ", outside [0, 1): " +
                     (alpha >= 1 ? "the momentum keeps every change growing, so the weights never settle"
                                 : "each change works against the change before it") +
                     "; use a value such as 0.9");
  }

  void check_pattern_file() {
    const std::size_t values = count_or_zero(settings_.shape.inputs) + count_or_zero(settings_.shape.outputs);
    const std::size_t patterns = count_or_zero(settings_.patterns);
    // Dividing the limit avoids a product that could overflow, and the test for patterns above 0
    // guards the division. Were the limit 100 with 30 patterns, 100 / 30 is 3: a pattern of 3
    // values (90 in all) passes, and one of 4 (120) is turned away.
    if (patterns > 0 && values > most_values_checked / patterns) {
      d_.note(file_, train::patterns_record,
              "the pattern file is not read: the counts ask for more values than qvcheck reads");
      return;
    }
    const std::string name = pattern_name();
    if (beyond_what_is_checked(name, read_raw_file(name, 0), "Quendar", d_)) return;
    // Made after the limit test, so the inputs and targets it is asked to hold number at most
    // most_values_checked, however large the counts in the parameter file.
    train::PatternSet set(settings_.patterns, settings_.shape);
    RowLayout layout{
        name,
        "Quendar",
        "pattern",
        values,
        counted(count_or_zero(settings_.shape.inputs), "input") + ", then " +
            counted(count_or_zero(settings_.shape.outputs), "target"),
        1,
        patterns,
        "set the number of patterns (line " + std::to_string(train::patterns_record) + " of " + shown_file_ + ")"};
    LineSurvey lines(name);
    RowCheck rows(layout, lines, d_);
    PatternValues watch;
    // Counts every read, the title's included. The pattern checks and the messages below derive
    // their pattern numbers from it.
    std::size_t reads = 0;
    Title title = Title::fine;
    InspectedFile inspected = check::read_pattern_file(settings_, set, [&](const record_io::InspectedRead& read) {
      // The first read is the title, and its verdict decides what happens to the rest. After a bad
      // title the rows would all seem wrong for the same reason, so they are counted but not
      // checked.
      if (reads++ == 0) title = check_title(name, lines, read);
      if (title != Title::fine) return;
      rows.take(read);
      // By now reads has gone up: the title made it 1 and the first pattern makes it 2, so reads -
      // 2 gives index 0. A failed read is left out, since its values may not all have been filled
      // in.
      if (reads > 1 && !read.failure) watch.look(set, reads - 2, static_cast<std::size_t>(read.first_record), name);
    });
    if (inspected.connection || reads == 0) return;
    if (title == Title::loses_patterns && inspected.failure) {
      unterminated_line(lines);  // on to the end, to count the lines
      d_.note(name, std::max<std::size_t>(lines.line(), 1),
              "so the file ends in pattern " + std::to_string(reads - 1) + ": Quendar stops with \"" +
                  inspected.failure->words + "\"");
    }
    // The values mean something only when each row was read from its own line. Otherwise a shifted
    // row could bring an input into a target's place and raise warnings about the wrong thing.
    if (title != Title::fine || !rows.finish()) return;
    watch.report(name, d_);
    // Runs last because it needs the bounds of all the targets, which are complete only after the
    // final row.
    if (std::optional<toolkit::ToleranceFault> fault =
            toolkit::tolerance_fault(settings_.error_tolerance, watch.bounds))
      d_.warning(file_, train::error_tolerance_record, fault->text);
  }

  // What the title line does: discarded whatever it holds, it may end the
  // run, or cost the first pattern.
  enum class Title { fine, ends_the_run, loses_patterns };

  Title check_title(const std::string& name, LineSurvey& lines, const record_io::InspectedRead& title) {
    lines.move_to(1);
    const std::string_view first = lines.line() == 1 ? lines.text() : std::string_view();
    if (title.failure) {
      // The open quote is tested first because it explains the failure even when the last line
      // also lacks its line end. What remains after both tests is a file with nothing to take as a
      // title.
      if (unclosed_quote(first))
        d_.error(name, 1,
                 "the quote that opens the title on line 1 is never closed: Quendar reads to the end of the file "
                 "looking for its end and stops with \"" +
                     title.failure->words + "\"; close the quote on line 1");
      else if (std::size_t tail = unterminated_line(lines); tail != 0)
        d_.error(name, tail,
                 "the last line has no line end, so Quendar never reads it and stops with \"" + title.failure->words +
                     "\" reading the title line; end the line with a line end");
      else
        d_.error(name, 1,
                 "the file holds no title line and no pattern: Quendar stops with \"" + title.failure->words +
                     "\" reading the title line");
      return Title::ends_the_run;
    }
    std::string cause;
    if (blank_line(first))
      cause = "line 1, the title line, is blank: Quendar takes line " + std::to_string(title.last_record) +
              " as the title, so the first pattern is lost and every pattern is read from the line after its own; "
              "write a title on line 1";
    else if (title.last_record > 1)
      cause =
          "the quote that opens the title on line 1 is not closed on it: Quendar discards everything up to "
          "line " +
          std::to_string(title.last_record) + ", where it closes; close the quote on line 1";
    else if (const std::size_t values = count_or_zero(settings_.shape.inputs) + count_or_zero(settings_.shape.outputs);
             values > 0 && lines.values() == values && first_non_number(first).empty())
      cause = "line 1 holds a pattern's " + counted(values, "value") +
              ", but Quendar takes the first line as the title and discards it: the first pattern is lost and "
              "every pattern is read from the line after its own; add a title line before it";
    if (cause.empty()) return Title::fine;
    d_.error(name, 1, cause);
    return Title::loses_patterns;
  }

  // Quendar connects these by their fixed names in the working directory,
  // for reading and writing, which a directory refuses; a read-only file is
  // connected for reading only.
  void check_own_files() {
    for (const char* own : {final_weights_name, error_log_name}) {
      std::error_code error;
      // Directories are tested first, since one with write permission would pass the access test
      // below. A file that does not exist passes both tests.
      if (std::filesystem::is_directory(own, error))
        d_.error(own, 0,
                 "is a directory: Quendar connects a file of this name for itself and stops with " +
                     quoted_words(ErrorNumber::open_failure) + "; move the directory away");
      else if (::access(own, F_OK) == 0 && ::access(own, W_OK) != 0)
        d_.error(own, 0,
                 "cannot be written: Quendar connects it for reading only and stops with " +
                     quoted_words(ErrorNumber::write_to_readonly) +
                     " at its first record; make it writable or move it "
                     "away");
    }
  }

  // The weights a continued run (any answer but 1) reads, and those a
  // stopped run left, from which it may go on.
  void check_stored_weights() {
    check_final_weights();
    if (std::optional<bool> fit = check_stopped_weights(network::stopped_weights_name, settings_.shape, shown_file_,
                                                        StoppedUse::training, d_))
      stopped_ = *fit ? "stopped weights fit" : "stopped weights do not fit";
  }

  // Sets weights_ for the summary. Trouble with these weights is no error in itself, because a run
  // answered with 1 starts from random weights and does not read them.
  void check_final_weights() {
    if (left_unread(final_weights_name)) {
      weights_ = std::string("stored weights not read (") + final_weights_name + " is a FIFO)";
      return;
    }
    // An empty one is what a run leaves that stopped before its final writes.
    if (open_failure(final_weights_name) || empty_file(final_weights_name)) {
      weights_ = "no stored weights (only the RANDOMIZE answer 1 will work)";
      return;
    }
    const network::NetworkShape shape = settings_.shape;
    std::optional<std::size_t> floats = network::WeightSet::float_count(shape);
    // Leaves weights_ empty, so the summary says nothing about stored weights when the shape gives
    // no usable count of floats.
    if (!floats || *floats > most_values_checked) return;
    if (beyond_what_is_checked(final_weights_name, read_raw_file(final_weights_name, 0), "Quendar", d_)) {
      weights_ = std::string("stored weights not read");
      return;
    }
    WeightFileCheck check = check_weight_file(final_weights_name, shape);
    if (check.fit.fits) {
      weights_ = "stored weights fit";
      return;
    }
    weights_ = "stored weights do not fit (only the RANDOMIZE answer 1 will work)";
    std::string fitting;
    for (network::NetworkShape other : check.fitting)
      fitting += (fitting.empty() ? "; its rows fit the shape " : " or ") + shape_text(other);
    // The line and the reason come from the comparison with the wanted shape; the shapes that do
    // fit are added to show which count may be wrong.
    d_.note(final_weights_name, check.fit.line,
            "the stored weights do not fit the shape " + shape_text(shape) + " of " + shown_file_ + ": " +
                check.fit.why + fitting + "; so only the RANDOMIZE answer 1 will work");
  }

  std::string summary() const {
    std::string text = shown_file_ + ": training parameter file";
    // Without usable records the counts have not been established, so none are shown.
    if (!usable_) return text;
    // The shape is printed as read, even with a negative count. A complete summary reads like
    // "net.Par: training parameter file; shape 2-3-1, 4 patterns; stored weights fit".
    text += "; shape " + std::to_string(settings_.shape.inputs) + "-" + std::to_string(settings_.shape.hidden) + "-" +
            std::to_string(settings_.shape.outputs) + ", " + counted(count_or_zero(settings_.patterns), "pattern");
    for (const std::string& weights : {weights_, stopped_})
      if (!weights.empty()) text += "; " + weights;
    return text;
  }

  const std::string& file_;
  const std::string shown_file_;  // as the messages show it
  const UsableMemory& memory_;
  Findings& d_;
  RawFile raw_;
  train::TrainingSettings settings_;
  // Set once the parameter records pass; until then the summary shows no counts.
  bool usable_ = false;
  // True while the pattern file can be opened and read; set and cleared in check_names.
  bool pattern_name_ok_ = false;
  // The summary's words on the final weights; empty when nothing could be said.
  std::string weights_;
  std::string stopped_;
};

}  // namespace

std::string check_training_files(const std::string& parameter_file, const UsableMemory& memory, Findings& findings) {
  // The object lives until the end of this statement, within the life of the arguments it refers
  // to.
  return TrainingCheck(parameter_file, memory, findings).run();
}

}  // namespace check
