#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "data/program_files.h"
#include "toolkit/findings.h"

namespace data {

// The files of one import, all in NAME's directory: the training run's, the
// prediction run's of the test rows, each where there are such rows, and
// NAME.qvdata.
struct ImportFiles {
  std::string directory;  // NAME's, as given
  std::optional<TrainingFiles> training;
  std::optional<PredictionFiles> prediction;
  std::string record_name;                     // NAME.qvdata without the directory
  std::function<void(const TextOut&)> record;  // its text, made when it is written

  std::string path_of(const std::string& file) const;
};

// Writes the files whole, each beside its name, reads the programs' files
// back with the programs' own reads and then gives every file its name; or
// leaves none. The paths, in the order written, or nothing with the fault
// found. Without `force` no file that exists is replaced.
std::optional<std::vector<std::string>> write_files(const ImportFiles& files, bool force, toolkit::Findings& findings);

// A warning, the checker's own, where the stores of a run of the files need
// more memory than this machine can give a run: the files are written all
// the same, for a machine that can.
void warn_of_stores(const ImportFiles& files, toolkit::Findings& findings);

}  // namespace data
