#include "data/import_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "data/file_set.h"
#include "data/read_back.h"
#include "predict/prediction_stores.h"
#include "record_io/memory_check.h"
#include "toolkit/store_size.h"
#include "train/training_stores.h"

namespace data {
namespace {

// A file of the import: where it goes and how its text is made.
struct Planned {
  std::string path;
  std::function<void(const TextOut&)> text;
};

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
  planned.push_back(
      {files.path_of(files.record_name), [&](const TextOut& out) { out(toolkit::import_record_text(files.record)); }});
  return planned;
}

}  // namespace

std::string ImportFiles::path_of(const std::string& file) const {
  return (std::filesystem::path(directory) / file).string();
}

std::optional<std::vector<std::string>> write_files(const ImportFiles& files, bool force, toolkit::Findings& findings) {
  const std::vector<Planned> planned = planned_files(files);
  if (!force)
    for (const Planned& f : planned)
      if (std::filesystem::exists(f.path)) findings.error(f.path, 0, "exists already; give --force to overwrite it");
  if (findings.errors() > 0) return std::nullopt;
  FileSet set(force);
  for (const Planned& f : planned) {
    std::string bytes;
    f.text([&](std::string_view piece) { bytes += piece; });
    int error = 0;
    if (!set.write(f.path, bytes, error)) {
      findings.error(f.path, 0, "cannot be written: " + std::string(std::strerror(error)));
      return std::nullopt;
    }
  }
  std::optional<ReadBackFault> differs;
  if (const std::optional<TrainingFiles>& t = files.training)
    differs = training_read_back(*t, set.written_at(files.path_of(t->parameter_file())),
                                 set.written_at(files.path_of(t->pattern_file())));
  if (const std::optional<PredictionFiles>& p = files.prediction; !differs && p)
    differs = prediction_read_back(*p, set.written_at(files.path_of(p->parameter_file())),
                                   set.written_at(files.path_of(p->dataset_file())));
  if (differs) {
    findings.error(files.path_of(differs->file), 0,
                   differs->what + " when read back as the program reads it, a fault of qvdata's own");
    return std::nullopt;
  }
  std::string failed;
  int error = 0;
  if (!set.place(failed, error)) {
    findings.error(failed, 0,
                   error == EEXIST ? std::string("exists already; give --force to overwrite it")
                                   : "cannot be written: " + std::string(std::strerror(error)));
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
    if (verdict && verdict->severity == toolkit::Severity::error)
      findings.warning(files.path_of(parameter_file), 0, verdict->text);
  };
  if (const std::optional<TrainingFiles>& t = files.training)
    warn(t->parameter_file(), "Quendar", "pattern", train::store_bytes(training_settings(*t)));
  if (const std::optional<PredictionFiles>& p = files.prediction)
    warn(p->parameter_file(), "Vosmerk", "dataset", predict::store_bytes(prediction_settings(*p)));
}

}  // namespace data
