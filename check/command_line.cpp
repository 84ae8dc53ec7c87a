#include "check/command_line.h"

#include <algorithm>

namespace qvcheck {
namespace {

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine parse() {
    // Whatever else an import's command line holds, it gets the news first.
    if (std::any_of(arguments_.begin(), arguments_.end(),
                    [](const std::string& a) { return a == "--import" || a.starts_with("--import="); }))
      return done(Action::moved_import);
    CommandLine command;
    std::vector<std::string> files;
    while (next()) {
      const std::string& a = option_;
      if (a == "--help" || a == "-h") return done(Action::help);
      if (a == "--version") return done(Action::version);
      if (a == "--train") {
        command.kind = FileKind::training;
      } else if (a == "--predict") {
        command.kind = FileKind::prediction;
      } else if (!a.empty() && a[0] == '-' && a != "-") {
        return failed("unknown option " + a);
      } else {
        files.push_back(a);
      }
    }
    if (files.size() != 1) return failed(files.empty() ? "no parameter file given" : "give one parameter file");
    command.parameter_file = files.front();
    return {command, {}};
  }

 private:
  // The next option, without the "=value" of "--name=value".
  bool next() {
    if (at_ >= arguments_.size()) return false;
    option_ = arguments_[at_++];
    if (option_.rfind("--", 0) == 0) option_.resize(std::min(option_.find('='), option_.size()));
    return true;
  }

  ParsedCommandLine done(Action action) {
    CommandLine command;
    command.action = action;
    return {command, {}};
  }
  ParsedCommandLine failed(std::string reason) { return {std::nullopt, std::move(reason)}; }

  const std::vector<std::string>& arguments_;
  std::size_t at_ = 0;
  std::string option_;
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

const char* help_text() {
  return R"(usage: qvcheck [--train | --predict] PARAMETER_FILE
       qvcheck --help | --version

Checks a parameter file of Quendar or Vosmerk and every file it names, before
a run, by reading them exactly as the program will, and tells what is wrong:
one line per finding, FILE:LINE: error|warning|note: what the program would
do and what to change. Nothing is created, changed or locked. Run it in the
directory where the program will run: names are opened from there.

  --train       the file is a training parameter file (Quendar)
  --predict     the file is a prediction parameter file (Vosmerk)
                (without either, its third record tells: Eta or a file name)

A CSV table is turned into these files by qvdata import (see qvdata --help).

Exit status: 0 no error found, 1 errors found, 2 usage error.
)";
}

}  // namespace qvcheck
