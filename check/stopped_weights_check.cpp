/*
 * Judges the weights a stopped training run left on disk, and turns the verdict into findings. The
 * check first rules out a path that is absent, left unread, a directory, unreadable or too large,
 * and each of those ends it with an empty result. Only then are the rows compared with the shape,
 * which gives true or false. The use passed in picks the wording and how serious a directory is,
 * never the verdict.
 */
#include "check/stopped_weights_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "check/file_checks.h"
#include "check/raw_file.h"
#include "check/weight_file_check.h"
#include "network/file_names.h"
#include "network/weight_set.h"
#include "predict/prediction_records.h"
#include "toolkit/findings.h"
#include "toolkit/shown_text.h"

namespace check {

using toolkit::echoed;
using toolkit::Findings;
using toolkit::shape_text;

// A file named without a directory has an empty parent path, so the result is the bare name,
// looked up in the working directory. "runs/net.Par" gives a path inside "runs".
std::string stopped_weights_beside(const std::string& file) {
  return (std::filesystem::path(file).parent_path() / network::stopped_weights_name).string();
}

// A missing path, a directory or a FIFO gives false, whatever size the system reports for it.
bool empty_file(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size == 0;
}

std::optional<bool> check_stopped_weights(const std::string& path, network::NetworkShape shape,
                                          const std::string& shown_parameter_file, StoppedUse use, Findings& findings) {
  std::error_code error;
  // The error_code overload keeps a failed lookup from throwing; it counts as no file.
  if (!std::filesystem::exists(path, error)) return std::nullopt;
  if (std::optional<std::string> why = left_unread(path)) {
    findings.warning(path, 0, echoed(path) + " " + *why);
    return std::nullopt;
  }
  // No program reads it, so nothing fails; but a stop can write no weights
  // over a directory, and loses them.
  if (std::filesystem::is_directory(path, error)) {
    const std::string words =
        "is a directory: a training run that a stop ends here (an interrupt, or its sweep limit) cannot write "
        "the weights it reached to it, and loses them; move the directory away";
    if (use == StoppedUse::training)
      findings.warning(path, 0, words);
    else
      findings.note(path, 0, words);
    return std::nullopt;
  }
  if (::access(path.c_str(), R_OK) != 0) {
    findings.note(path, 0,
                  std::string("cannot be read (") + std::strerror(errno) +
                      "), so qvcheck cannot tell whether the weights a stopped training run left in it fit");
    return std::nullopt;
  }
  std::optional<std::size_t> floats = network::WeightSet::float_count(shape);
  // This leaves without a finding, so a caller can't tell it from an absent file.
  if (!floats || *floats > most_values_checked) return std::nullopt;
  const char* program = use == StoppedUse::training ? "Quendar" : "Vosmerk";
  if (beyond_what_is_checked(path, read_raw_file(path, 0), program, findings)) return std::nullopt;
  const std::string of = shape_text(shape) + " of " + shown_parameter_file;
  WeightFileCheck check = check_weight_file(path, shape);
  if (check.fit.fits) {
    const std::string go_on = going_on_from_stopped_weights;
    findings.note(path, 0,
                  std::string(stopped_weights_hold) + ", and they fit the shape " + of +
                      (use == StoppedUse::training
                           ? ": to go on from them, " + go_on
                           : ": name it on line " + std::to_string(predict::weight_file_record) + " of " +
                                 shown_parameter_file + " to use them, or, to train on from them, " + go_on));
    return true;
  }
  // The first shape gets the lead-in and later ones are joined by "or", as in "; its rows fit the
  // shape A or B". With no fitting shape the text stays empty and the message reads on without it.
  std::string fitting;
  for (network::NetworkShape other : check.fitting)
    fitting += (fitting.empty() ? "; its rows fit the shape " : " or ") + shape_text(other);
  findings.note(path, check.fit.line,
                std::string(stopped_weights_hold) + ", but they do not fit the shape " + of + ": " + check.fit.why +
                    fitting +
                    (use == StoppedUse::training ? "; so a run of these counts cannot go on from them"
                                                 : "; so Vosmerk cannot use them with these counts"));
  return false;
}

}  // namespace check
