#pragma once

#include <optional>
#include <string>
#include <vector>

#include "data/csv_import.h"
#include "data/predictions.h"
#include "data/score.h"
#include "data/tune/tune_request.h"

namespace data {

enum class Action { import, score, predict, tune, help, version };

struct CommandLine {
  Action action = Action::help;
  ImportRequest import;
  ScoreRequest score;
  PredictRequest predict;
  tune::TuneRequest tune;
};

// The command line, or the reason it is no command qvdata takes.
struct ParsedCommandLine {
  std::optional<CommandLine> command;
  std::string error;
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

// The text of --help.
std::string help_text();

}  // namespace data
