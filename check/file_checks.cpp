/*
 * Judges what a parameter file names before a run: which program the file belongs to, whether two
 * names reach one file, whether an output could be written, and whether inputs, network shape and
 * store sizes make sense. Results come back in two ways. The functions returning optional text
 * give the tail of a sentence, or nothing when there is nothing to object to, and leave the
 * reporting to the caller; those handed a Findings add to it themselves. The output and FIFO tests
 * ask the system about a name without opening it.
 */
#include "check/file_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "check/program_reads.h"
#include "check/raw_file.h"
#include "predict/prediction_records.h"
#include "record_io/checker_reads.h"
#include "toolkit/counted.h"
#include "toolkit/error_words.h"
#include "toolkit/findings.h"
#include "toolkit/number_text.h"
#include "toolkit/store_size.h"
#include "toolkit/text_scan.h"
#include "train/training_records.h"

namespace check {

using toolkit::Beyond;
using toolkit::counted;
using toolkit::Findings;
using toolkit::first_word;
using toolkit::logical_word;
using toolkit::longest_line_checked;
using toolkit::most_bytes_from_a_device;
using toolkit::quoted_words;
using toolkit::shortest;

namespace {

using record_io::ErrorNumber;

// Beyond this net input the logistic's slope is below 0.0001 (4.5E-05 at 10).
constexpr double useful_net_input = 10.0;

}  // namespace

// Where a training parameter file holds Eta, a prediction parameter file
// holds its results file name.
static_assert(std::size_t{train::eta_record} == std::size_t{predict::results_file_record});

bool looks_like_training_file(const std::string& parameter_file) {
  // The raw lines serve both tests below: the word in the Eta record first, then the count of
  // lines that are not blank.
  RawFile raw = read_raw_file(parameter_file);
  // A word beginning with T or F would read as a logical value: a name.
  if (!logical_word(first_word(raw.line(train::eta_record))) && eta_record_holds_number(parameter_file)) return true;
  // Eta that is no number: the nine records still tell a training file from
  // the seven of a prediction file.
  return raw.non_blank_lines > predict::prediction_records.size();
}

// Two existing files are compared by identity, so a link and its target count as the same. If
// either is missing there is nothing to compare but the names, in the form record_io reports them.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  if (std::filesystem::exists(a, error) && std::filesystem::exists(b, error))
    return std::filesystem::equivalent(a, b, error);
  return record_io::reported_path(a) == record_io::reported_path(b);
}

// An existing file is judged by itself, a missing one by the directory that would hold it, since
// creating a file needs write and search permission there. No text means no obstacle was found.
std::optional<std::string> unwritable(const std::string& name, const char* program) {
  if (::access(name.c_str(), F_OK) == 0) {
    // The connection opens for reading and writing, which a directory refuses.
    std::error_code error;
    if (std::filesystem::is_directory(name, error))
      return std::string("is a directory: ") + program + " stops with " + quoted_words(ErrorNumber::open_failure) +
             "; name a file";
    if (::access(name.c_str(), W_OK) == 0) return std::nullopt;
    return std::string("cannot be written: ") + program + " connects it for reading only and stops with " +
           quoted_words(ErrorNumber::write_to_readonly) + " at its first record; make it writable or name another file";
  }
  std::string directory = std::filesystem::path(name).parent_path().string();
  // A bare name such as "out.txt" has an empty parent path, which stands for the current
  // directory.
  if (directory.empty()) directory = ".";
  // The branches below read the errno this call leaves, so no other call may come between.
  if (::access(directory.c_str(), W_OK | X_OK) == 0) return std::nullopt;
  // The system's "no such file" for a missing directory is the table's "file not found".
  if (errno == ENOENT || errno == ENOTDIR)
    return std::string("cannot be created: its directory does not exist and ") + program + " stops with " +
           quoted_words(ErrorNumber::file_not_found) + "; create the directory or name another file";
  return std::string("cannot be created in its directory: ") + program + " stops with " +
         quoted_words(ErrorNumber::permission_denied) + "; name a file in a directory you may write";
}

std::optional<std::string> left_unread(const std::string& name) {
  struct stat info {};
  // stat() looks without opening; opening a FIFO could block, and reading it would use up data
  // meant for the program. A name that stat() cannot reach gives no text here.
  if (::stat(name.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return std::nullopt;
  return std::string(
      "is a FIFO: the program reads what its writer sends, once, so qvcheck leaves it unread; check "
      "the file that is sent through it");
}

// Returns true once it has reported that reading stopped early, so the caller can tell that raw
// holds only part of the file.
bool beyond_what_is_checked(const std::string& file, const RawFile& raw, const char* program, Findings& findings) {
  const std::string p = program;
  switch (raw.beyond) {
    case Beyond::nothing: return false;
    case Beyond::long_line:
      findings.error(file, raw.line_count + 1,
                     "line " + std::to_string(raw.line_count + 1) + " runs on for more than " +
                         std::to_string(longest_line_checked) +
                         " characters without a line end, so qvcheck reads no further: " + p +
                         " holds a whole line in memory, and a file that never ends, such as /dev/zero, fills it "
                         "until " +
                         p + " stops with " + quoted_words(ErrorNumber::insufficient_memory) +
                         "; put the values on lines");
      return true;
    case Beyond::endless_device:
      findings.error(file, 0,
                     "is no regular file and gives more than " + std::to_string(most_bytes_from_a_device) +
                         " bytes, so qvcheck reads no further: a device such as /dev/urandom never ends; name a "
                         "regular file");
      return true;
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return false;
}

void check_store_size(const std::string& file, const char* program, const char* row, std::optional<std::size_t> need,
                      const UsableMemory& memory, Findings& findings) {
  std::optional<toolkit::StoreVerdict> verdict = toolkit::store_verdict(program, row, need, memory);
  if (!verdict) return;
  if (verdict->severity == toolkit::Severity::error)
    findings.error(file, 0, verdict->text);
  else
    findings.warning(file, 0, verdict->text);
}

void SaturationWatch::look(float value, std::size_t input, std::size_t row, std::size_t line) {
  // Written as a negated "greater than" so that a NaN, which fails every comparison, is passed
  // over too. Exactly 10 or -10 is still accepted, while an infinity is counted.
  if (!(std::fabs(static_cast<double>(value)) > useful_net_input)) return;
  // Every large value is counted but only the first is kept with its place: after 12, 3 and -15
  // the count is 2 and the stored value 12.
  if (count_++ > 0) return;
  value_ = value;
  input_ = input;
  row_ = row;
  line_ = line;
}

void SaturationWatch::report(const std::string& file, const char* row_word, const std::string& consequence,
                             Findings& findings) const {
  if (count_ == 0) return;
  findings.warning(file, line_,
                   "input " + std::to_string(input_) + " of " + row_word + " " + std::to_string(row_) + " is " +
                       shortest(value_) + ": " + consequence);
  // The first value has its own warning, so the note covers the remaining count_ - 1, and one bad
  // column does not flood the report.
  if (count_ > 1) findings.note(file, line_, "the same for " + counted(count_ - 1, "more input value"));
}

// The three counts are tested independently, so one shape can give three warnings, each at the
// record that holds its number. Zero and negative counts are treated alike, and none is reported
// as an error.
void check_shape_counts(const std::string& file, const char* program, network::NetworkShape shape, ShapeRecords records,
                        Findings& findings) {
  const std::string p = program;
  if (shape.inputs <= 0)
    findings.warning(file, records.inputs,
                     "the number of input neurons is " + std::to_string(shape.inputs) +
                         ": the network sees no input, so every output is the same");
  if (shape.hidden <= 0)
    findings.warning(file, records.hidden,
                     "the number of hidden neurons is " + std::to_string(shape.hidden) +
                         ": no input reaches an output, so every output is the same");
  if (shape.outputs <= 0)
    findings.warning(
        file, records.outputs,
        "the number of output neurons is " + std::to_string(shape.outputs) + ": " + p + " computes no output");
}

}  // namespace check
