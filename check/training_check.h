#pragma once

#include <string>

#include "check/file_checks.h"
#include "toolkit/findings.h"

namespace check {

// The check of a training parameter file of Quendar and of every file it names.
// Findings go to `findings`; the result is the summary of what was checked.
std::string check_training_files(const std::string& parameter_file, const UsableMemory& memory,
                                 toolkit::Findings& findings);

}  // namespace check
