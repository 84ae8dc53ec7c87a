// qvcheck: tells a user, before a run, what Quendar or Vosmerk would make of
// their files.

#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "check/command_line.h"
#include "check/file_checks.h"
#include "check/prediction_check.h"
#include "check/program_reads.h"
#include "check/raw_file.h"
#include "check/training_check.h"
#include "network/file_names.h"
#include "record_io/checker_reads.h"
#include "record_io/memory_check.h"
#include "record_io/program.h"
#include "toolkit/counted.h"
#include "toolkit/findings.h"
#include "toolkit/shown_text.h"
#include "toolkit/standard_output.h"

namespace {

using namespace check;
using toolkit::counted;
using toolkit::echoed;
using toolkit::Findings;
using toolkit::Severity;
using toolkit::visible;

// The exit statuses: warnings alone still give 0, and 3 replaces whatever the checks found.
constexpr int found_no_error = 0;
constexpr int found_errors = 1;
constexpr int usage_error = 2;
constexpr int output_not_written = 3;

// Checks one parameter file and the files it names, prints the findings and a summary line, and
// returns the exit status. Trouble with a file becomes a finding, so the report is printed in each
// case.
int run_checks(const CommandLine& command, std::ostream& out) {
  record_io::set_floating_point_environment();
  record_io::discard_console_output();
  Findings findings;
  // Only a warning: a name of 23 characters, with 20 kept, is still checked here under its full
  // name.
  const std::string& file = command.parameter_file;
  // The programs keep 20 characters of the name typed at their prompt.
  if (file.size() > network::file_name_length)
    findings.warning(file, 0,
                     "the name has " + std::to_string(file.size()) +
                         " characters: typed at the program's prompt, only the first " +
                         std::to_string(network::file_name_length) + " are kept");
  // Stands as the summary unless one of the two full checks returns its own.
  std::string summary = visible(file);
  // A check holds a line at a time, and a file's stores within bounds: this
  // is for a machine that cannot give even that.
  try {
    // The tests run from the cheapest condition to the full check, and the first that applies ends
    // the chain: a file left unread is never opened, and one that cannot be opened is never
    // scanned.
    if (std::optional<std::string> why = left_unread(file)) {
      findings.warning(file, 0, echoed(file) + " " + *why);
    } else if (std::optional<record_io::StatementFailure> failure = open_failure(file)) {
      findings.error(
          file, 0,
          std::string(failure->number == record_io::ErrorNumber::file_not_found ? "the parameter file does not exist"
                                                                                : "the parameter file cannot be read") +
              ": the program stops with \"" + failure->words + "\"");
    } else if (!beyond_what_is_checked(file, read_raw_file(file, 0), "the program", findings)) {
      // A kind given outright is followed; the file's own records are looked at only for
      // by_records, and whatever does not look like training is checked as prediction.
      bool training = command.kind == FileKind::training ||
                      (command.kind == FileKind::by_records && looks_like_training_file(file));
      // The second member tells whether the figure came from the command line or was measured on
      // this machine.
      UsableMemory memory{command.memory ? command.memory : record_io::usable_memory(), command.memory.has_value()};
      summary =
          training ? check_training_files(file, memory, findings) : check_prediction_files(file, memory, findings);
    }
  } catch (const std::bad_alloc&) {
    // The findings made before memory ran out are kept and printed with this one.
    findings.error(file, 0, "qvcheck ran out of memory while checking it and the files it names");
  }
  findings.print(out);
  out << "qvcheck: " << summary << "; " << counted(findings.said(Severity::error), "error") << ", "
      << counted(findings.said(Severity::warning), "warning") << '\n';
  return findings.errors() > 0 ? found_errors : found_no_error;
}

// Turns the arguments into an exit status. Usage errors go to std::cerr at once, while help,
// version and reports go to `out`, which main writes afterwards.
int run(const std::vector<std::string>& arguments, std::ostream& out) {
  ParsedCommandLine parsed = parse_command_line(arguments);
  if (!parsed.command) {
    std::cerr << "qvcheck: " << parsed.error << "\n"
              << "Try 'qvcheck --help'.\n";
    return usage_error;
  }
  const CommandLine& command = *parsed.command;
  switch (command.action) {
    case Action::help: out << help_text(); return found_no_error;
    case Action::version: out << "qvcheck " QV_VERSION "\n"; return found_no_error;
    case Action::moved_import: std::cerr << "qvcheck: --import has moved: use qvdata import\n"; return usage_error;
    // The one action that goes on to the checks below.
    case Action::check: break;
  }
  return run_checks(command, out);
}

}  // namespace

int main(int argc, char** argv) {
  toolkit::StandardOutput output;
  const int status = run(std::vector<std::string>(argv + 1, argv + argc), output.stream());
  // The output is written only here, after the run, so a failed write can still change the exit
  // status: status 3 then hides whether errors were found.
  if (std::optional<std::string> why = output.write()) {
    std::cerr << "qvcheck: the report could not be written: " << *why << '\n';
    return output_not_written;
  }
  return status;
}
