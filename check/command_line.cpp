/*
 * Turns the argument list into either a CommandLine or a sentence saying why it is none. One
 * Parser serves one call: parse() pulls options one at a time through next(), and an option that
 * takes a value fetches it through value(), both moving the same position along the list. Early
 * outcomes leave through done() or failed(); a check to be run leaves at the end of parse(), once
 * exactly one file has been named.
 */
#include "check/command_line.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string_view>

namespace check {
namespace {

// A whole number of bytes, or of K, M, G, T or P (powers of 1024); at least 1.
std::optional<std::size_t> size_in_bytes(const std::string& text) {
  std::size_t number = 0;
  // from_chars takes no leading blank or sign here, so " 5" and "-1" are refused, and digits too
  // large for size_t come back as an error instead of wrapping.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  static constexpr std::string_view units = "KMGTP";
  std::string_view unit(end, static_cast<std::size_t>(text.data() + text.size() - end));
  int shift = 0;
  if (!unit.empty()) {
    std::size_t at = units.find(unit.front());
    if (unit.size() != 1 || at == std::string_view::npos) return std::nullopt;
    // The place in units gives the power: in "16G" the G is at 2, so shift is 30 and the result 16
    // * 2^30 = 17179869184.
    shift = 10 * static_cast<int>(at + 1);
  }
  // Compared before shifting, because bits shifted out of an unsigned number vanish silently: with
  // a 64-bit size_t, "16777216T" (2^24 * 2^40) is refused rather than becoming 0.
  if (number == 0 || number > (std::numeric_limits<std::size_t>::max() >> shift)) return std::nullopt;
  return number << shift;
}

// Keeps a reference to the arguments, so the list must outlive it; the position is never set back,
// so parse() works once.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine parse() {
    // Whatever else an import's command line holds, it gets the news first.
    const auto options_end = std::find(arguments_.begin(), arguments_.end(), "--");
    if (std::any_of(arguments_.begin(), options_end,
                    [](const std::string& a) { return a == "--import" || a.starts_with("--import="); }))
      return done(Action::moved_import);
    CommandLine command;
    std::vector<std::string> files;
    // Options act in order: the first --help, --version or mistake settles the outcome, and
    // between --train and --predict the last one wins.
    while (next()) {
      const std::string& a = option_;
      // After "--" every argument is a file, "-x.Par" too.
      if (a == "--") {
        // next() has already stepped past the "--", so at_ is the first argument behind it.
        files.insert(files.end(), arguments_.begin() + static_cast<std::ptrdiff_t>(at_), arguments_.end());
        break;
      }
      if (a == "--help" || a == "-h") return done(Action::help);
      if (a == "--version") return done(Action::version);
      if (a == "--train") {
        command.kind = FileKind::training;
      } else if (a == "--predict") {
        command.kind = FileKind::prediction;
      } else if (a == "--memory") {
        std::optional<std::string> text = value();
        if (!text) return failed("--memory needs a size");
        command.memory = size_in_bytes(*text);
        if (!command.memory) return failed("--memory takes a size such as 16G or 500M, not '" + *text + "'");
      } else if (!a.empty() && a[0] == '-' && a != "-") {
        return failed("unknown option " + a);
      } else {
        // A lone "-" and an empty argument also land here, as file names.
        files.push_back(a);
      }
    }
    if (files.size() != 1) return failed(files.empty() ? "no parameter file given" : "give one parameter file");
    command.parameter_file = files.front();
    return {command, {}};
  }

 private:
  // The next option, without the "=value" of "--name=value", which goes to
  // the next value().
  bool next() {
    if (at_ >= arguments_.size()) return false;
    option_ = arguments_[at_++];
    // Cleared for each option, or a value attached to an earlier one would reach a later value().
    attached_.reset();
    // Only words beginning with "--" are split, so a file called "a=b.Par" keeps its whole name.
    if (std::size_t equals = option_.find('='); option_.rfind("--", 0) == 0 && equals != std::string::npos) {
      attached_ = option_.substr(equals + 1);
      option_.resize(equals);
    }
    return true;
  }

  std::optional<std::string> value() {
    // An attached value goes first, even an empty one; otherwise the next argument is taken
    // whatever it looks like.
    if (attached_) return attached_;
    if (at_ >= arguments_.size()) return std::nullopt;
    return arguments_[at_++];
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
  std::optional<std::string> attached_;
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

const char* help_text() {
  return R"(usage: qvcheck [--train | --predict] [--memory SIZE] PARAMETER_FILE
       qvcheck --help | --version

Checks a parameter file of Quendar or Vosmerk and every file it names, before
a run, by reading them exactly as the program will, and tells what is wrong:
one line per finding, FILE:LINE: error|warning|note: what the program would
do and what to change. Nothing is created, changed or locked. Run it in the
directory where the program will run: names are opened from there.

  --train       the file is a training parameter file (Quendar)
  --predict     the file is a prediction parameter file (Vosmerk)
                (without either, its third record tells: Eta or a file name)
  --memory SIZE the run's stores are held against SIZE bytes (or K, M, G, T:
                powers of 1024) of memory, not what this machine has now
  --            the end of the options: a file name that begins with -

A CSV table is turned into these files by qvdata import (see qvdata --help).

Exit status: 0 no error found, 1 errors found, 2 usage error, 3 the report
could not be written.
)";
}

}  // namespace check
