// qvdata: makes the programs' files from a user's table.

#include <iostream>
#include <string>
#include <vector>

#include "data/command_line.h"
#include "data/csv_import.h"
#include "record_io/checker_reads.h"
#include "record_io/program.h"

namespace {

constexpr int done = 0;
constexpr int usage_error = 2;

}  // namespace

int main(int argc, char** argv) {
  using namespace data;
  std::vector<std::string> arguments(argv + 1, argv + argc);
  ParsedCommandLine parsed = parse_command_line(arguments);
  if (!parsed.command) {
    std::cerr << "qvdata: " << parsed.error << "\n"
              << "Try 'qvdata --help'.\n";
    return usage_error;
  }
  const CommandLine& command = *parsed.command;
  switch (command.action) {
    case Action::help: std::cout << help_text(); return done;
    case Action::version: std::cout << "qvdata " QV_VERSION "\n"; return done;
    case Action::import:
      // The programs' reading sequences read back what the import writes;
      // their echoes go nowhere.
      record_io::set_floating_point_environment();
      record_io::discard_console_output();
      return import_csv(command.import, std::cout);
    case Action::score: return score(command.score, std::cout, std::cerr);
  }
  return usage_error;
}
