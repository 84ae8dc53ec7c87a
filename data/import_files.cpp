/*
 * Writes an import's files through one NewFileSet, so that they take their names together at the
 * end. The plan pairs each path with a function that makes its text; write_files streams these
 * texts into the set in plan order, reads the runs' files back from where they lie meanwhile, and
 * places the set last. A return before that leaves the set unplaced. warn_of_stores works apart
 * from this: it judges the memory the same runs need and writes no file.
 */
#include "data/import_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "data/read_back.h"
#include "predict/prediction_stores.h"
#include "record_io/memory_check.h"
#include "record_io/new_file_set.h"
#include "toolkit/store_size.h"
#include "train/training_stores.h"

namespace data {
namespace {

// A file of the import: where it goes and how its text is made.
struct Planned {
  std::string path;
  std::function<void(const TextOut&)> text;
};

// The functions refer to the training and prediction files inside `files`, not to copies, so
// `files` must outlive the plan. With both runs there are five entries, the record last; with
// neither, the record is the only one.
std::vector<Planned> planned_files(const ImportFiles& files) {
  std::vector<Planned> planned;
  if (const std::optional<TrainingFiles>& t = files.training) {
    planned.push_back({files.path_of(t->pattern_file()), [&](const TextOut& out) { write_pattern_file(*t, out); }});
    planned.push_back(
        {files.path_of(t->parameter_file()), [&](const TextOut& out) { out(training_parameter_text(*t)); }});
  }
  if (const std::optional<PredictionFiles>& p = files.prediction) {
    planned.push_back({files.path_of(p->dataset_file()), [&](const TextOut& out) { write_dataset_file(*p, out); }});
    planned.push_back(
        {files.path_of(p->parameter_file()), [&](const TextOut& out) { out(prediction_parameter_text(*p)); }});
  }
  planned.push_back({files.path_of(files.record_name), files.record});
  return planned;
}

}  // namespace

std::string ImportFiles::path_of(const std::string& file) const {
  // An empty directory adds no slash: "" and "t.Par" give "t.Par".
  return (std::filesystem::path(directory) / file).string();
}

std::optional<std::vector<std::string>> write_files(const ImportFiles& files, bool force, toolkit::Findings& findings) {
  const std::vector<Planned> planned = planned_files(files);
  if (!force)
    for (const Planned& f : planned)
      // A symbolic link is a name taken, whether or not it points anywhere.
      if (std::filesystem::exists(std::filesystem::symlink_status(f.path)))
        findings.error(f.path, 0, "exists already; give --force to overwrite it");
  // This counts what the caller found before as well, so an earlier error stops the writing even
  // with `force`.
  if (findings.errors() > 0) return std::nullopt;
  // A name can still be taken between the check above and place(), so the set is told again
  // whether to keep such a file.
  record_io::NewFileSet set(force ? record_io::TakenName::replaced : record_io::TakenName::kept,
                            record_io::LinkedName::replaced);
  // The text comes from errno, so nothing that may change errno should run between the failed call
  // and this one.
  auto cannot_be_written = [&](const std::string& path) {
    findings.error(path, 0, "cannot be written: " + std::string(std::strerror(errno)));
    return std::nullopt;
  };
  std::map<std::string, std::string> written_at;
  for (const Planned& f : planned) {
    std::optional<std::size_t> file = set.add(f.path);
    if (!file) return cannot_be_written(f.path);
    bool whole = true;
    // After a piece fails, the later ones are still made but no longer written, and `whole` stays
    // false.
    f.text([&](std::string_view piece) { whole = whole && set.write(*file, piece); });
    std::optional<std::string> at;
    if (!whole || !(at = set.path_to_read(*file))) return cannot_be_written(f.path);
    // The key is the final path, the same path_of() result that the read-back below looks up, so
    // at() finds it.
    written_at[f.path] = *at;
  }
  std::optional<ReadBackFault> differs;
  if (const std::optional<TrainingFiles>& t = files.training)
    differs = training_read_back(*t, written_at.at(files.path_of(t->parameter_file())),
                                 written_at.at(files.path_of(t->pattern_file())));
  // The prediction files are read back only when the training files agreed, so one fault at most
  // is reported.
  if (const std::optional<PredictionFiles>& p = files.prediction; !differs && p)
    differs = prediction_read_back(*p, written_at.at(files.path_of(p->parameter_file())),
                                   written_at.at(files.path_of(p->dataset_file())));
  if (differs) {
    findings.error(files.path_of(differs->file), 0,
                   differs->what + " when read back as the program reads it, a fault of qvdata's own");
    return std::nullopt;
  }
  std::string failed;
  if (!set.place(failed)) {
    // EEXIST means that a name was taken since the first check; it gets the same words as there.
    if (errno != EEXIST) return cannot_be_written(failed);
    findings.error(failed, 0, "exists already; give --force to overwrite it");
    return std::nullopt;
  }
  std::vector<std::string> paths;
  for (const Planned& f : planned) paths.push_back(f.path);
  return paths;
}

void warn_of_stores(const ImportFiles& files, toolkit::Findings& findings) {
  const toolkit::UsableMemory memory{record_io::usable_memory(), false};
  auto warn = [&](const std::string& parameter_file, const char* program, const char* row,
                  std::optional<std::size_t> need) {
    std::optional<toolkit::StoreVerdict> verdict = toolkit::store_verdict(program, row, need, memory);
    // Lesser verdicts are dropped, and an error is passed on as a warning.
    if (verdict && verdict->severity == toolkit::Severity::error)
      findings.warning(files.path_of(parameter_file), 0, verdict->text);
  };
  if (const std::optional<TrainingFiles>& t = files.training)
    warn(t->parameter_file(), "Quendar", "pattern", train::store_bytes(training_settings(*t)));
  if (const std::optional<PredictionFiles>& p = files.prediction)
    warn(p->parameter_file(), "Vosmerk", "dataset", predict::store_bytes(prediction_settings(*p)));
}

}  // namespace data
