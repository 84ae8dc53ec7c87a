// qvdata: makes the programs' files from a user's table.

#include <iostream>
#include <string>
#include <vector>

#include "data/command_line.h"
#include "data/csv_import.h"
#include "data/tune/slurm_search.h"
#include "data/tune/tune_search.h"
#include "record_io/checker_reads.h"
#include "record_io/interrupt_signals.h"
#include "record_io/program.h"
#include "toolkit/standard_output.h"

namespace {

using namespace data;

constexpr int done = 0;
constexpr int not_done = 1;
constexpr int usage_error = 2;

int run(const std::vector<std::string>& arguments, std::ostream& out) {
  ParsedCommandLine parsed = parse_command_line(arguments);
  if (!parsed.command) {
    std::cerr << "qvdata: " << parsed.error << "\n"
              << "Try 'qvdata --help'.\n";
    return usage_error;
  }
  const CommandLine& command = *parsed.command;
  switch (command.action) {
    case Action::help: out << help_text(); return done;
    case Action::version: out << "qvdata " QV_VERSION "\n"; return done;
    case Action::import:
      // An interrupt removes the import's files not yet in place, and ends
      // qvdata as the signal would.
      record_io::start_tool_interrupt_handler();
      // The programs' reading sequences read back what the import writes;
      // their echoes go nowhere.
      record_io::set_floating_point_environment();
      record_io::discard_console_output();
      return import_csv(command.import, out);
    case Action::score:
      // The score computes the test rows' outputs again with Vosmerk's own
      // reads and forward pass; the reads' echoes go nowhere.
      record_io::set_floating_point_environment();
      record_io::discard_console_output();
      return score(command.score, out, std::cerr);
    case Action::predict:
      // An interrupt removes OUT.csv while it is not yet in place. The
      // network is read and run with Vosmerk's own reads and forward pass;
      // the reads' echoes go nowhere.
      record_io::start_tool_interrupt_handler();
      record_io::set_floating_point_environment();
      record_io::discard_console_output();
      return predict(command.predict, out, std::cerr);
    case Action::tune:
      // An interrupt cancels the job arrays that a search on a cluster has
      // submitted, then ends qvdata as it ends the import: its files not yet
      // in place removed, by the signal itself.
      record_io::set_tool_interrupt_work(tune::cancel_arrays_on_interrupt);
      record_io::start_tool_interrupt_handler();
      // The trials train with the programs' own floating-point set-up, and
      // the programs' reading sequences read NAME's files; their echoes go
      // nowhere.
      record_io::set_floating_point_environment();
      record_io::discard_console_output();
      return tune::tune(command.tune, out, std::cerr);
  }
  return usage_error;
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::StandardOutput output;
  const int status = run(std::vector<std::string>(argv + 1, argv + argc), output.stream());
  if (std::optional<std::string> why = output.write()) {
    std::cerr << "qvdata: the output could not be written: " << *why << '\n';
    return not_done;
  }
  return status;
}
