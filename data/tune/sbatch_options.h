#pragma once

#include <optional>
#include <string>
#include <vector>

namespace data::tune {

// The words of a text, split at blanks: a search's SBATCH OPTIONS (no
// quotes are read) and the answers of squeue and scontrol.
std::vector<std::string> words_of(const std::string& text);

// Why a search's arrays cannot take these options, or nothing: the search
// gives every array its own --array, --chdir, --output, --cpus-per-task,
// --job-name, --signal and job script, and sbatch would take the later of
// two silently. An option is found in its long form with or without its
// value, abbreviated as sbatch takes it, or as a short option, alone or
// after flags ("-vD DIR").
std::optional<std::string> sbatch_options_fault(const std::string& options);

}  // namespace data::tune
