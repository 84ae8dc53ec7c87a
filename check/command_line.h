#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace check {

// moved_import: `--import`, which is now `qvdata import`.
enum class Action { check, moved_import, help, version };
enum class FileKind { by_records, training, prediction };

struct CommandLine {
  Action action = Action::check;
  FileKind kind = FileKind::by_records;
  std::string parameter_file;
  // --memory: the usable memory of the machine the run will have, in bytes,
  // in place of what this machine has now.
  std::optional<std::size_t> memory;
};

// The command line, or the reason it is no command qvcheck takes.
struct ParsedCommandLine {
  std::optional<CommandLine> command;
  std::string error;
};

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments);

// The text of --help.
const char* help_text();

}  // namespace check
