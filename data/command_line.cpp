#include "data/command_line.h"

#include <charconv>
#include <cmath>

namespace qvdata {
namespace {

std::optional<std::size_t> whole_number(const std::string& text) {
  std::size_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> real_number(const std::string& text) {
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine parse() {
    if (arguments_.empty()) return failed("no command given");
    const std::string& first = arguments_.front();
    if (first == "--help" || first == "-h" || first == "help") return done(Action::help);
    if (first == "--version") return done(Action::version);
    at_ = 1;
    if (first == "import") return parse_import();
    return failed("unknown command " + first);
  }

 private:
  ParsedCommandLine parse_import() {
    CommandLine command;
    command.action = Action::import;
    ImportRequest& import = command.import;
    bool inputs = false;
    bool outputs = false;
    std::vector<std::string> files;
    while (next()) {
      const std::string& a = option_;
      if (a == "--help" || a == "-h") return done(Action::help);
      if (a == "--inputs") {
        if (!count(import.inputs)) return failed();
        inputs = true;
      } else if (a == "--outputs") {
        if (!count(import.outputs)) return failed();
        outputs = true;
      } else if (a == "--hidden") {
        std::size_t hidden = 0;
        if (!count(hidden)) return failed();
        import.hidden = hidden;
      } else if (a == "--output") {
        std::string name;
        if (!value(name)) return failed();
        import.output_name = name;
      } else if (a == "--separator") {
        std::string separator;
        if (!value(separator)) return failed();
        if (separator != "," && separator != ";") return failed("--separator takes ',' or ';'");
        import.separator = separator[0];
      } else if (a == "--decimal-comma") {
        import.decimal_comma = true;
      } else if (a == "--scale") {
        import.scale = true;
      } else if (a == "--force") {
        import.force = true;
      } else if (a == "--eta") {
        if (!real(import.eta)) return failed();
      } else if (a == "--alpha") {
        if (!real(import.alpha)) return failed();
      } else if (a == "--rms") {
        if (!real(import.rms_error)) return failed();
        if (!(import.rms_error > 0)) return failed("--rms takes a number greater than 0");
      } else if (!a.empty() && a[0] == '-' && a != "-") {
        return failed("unknown option " + a);
      } else {
        files.push_back(a);
      }
    }
    if (files.empty()) return failed("import needs a CSV file");
    if (files.size() > 1) return failed("import takes one CSV file");
    import.csv_file = files.front();
    if (!inputs || !outputs) return failed("import needs --inputs N and --outputs M");
    if (import.inputs + import.outputs == 0) return failed("--inputs and --outputs may not both be 0");
    if (import.decimal_comma && import.separator == ',')
      return failed("with --decimal-comma the fields are separated by ';'");
    return {command, {}};
  }

  // The next option; "--name=value" gives its value to the next value().
  bool next() {
    if (at_ >= arguments_.size()) return false;
    option_ = arguments_[at_++];
    attached_.reset();
    if (option_.rfind("--", 0) == 0) {
      std::size_t equals = option_.find('=');
      if (equals != std::string::npos) {
        attached_ = option_.substr(equals + 1);
        option_.resize(equals);
      }
    }
    return true;
  }

  bool value(std::string& out) {
    if (attached_) {
      out = *attached_;
      return true;
    }
    if (at_ >= arguments_.size()) {
      error_ = option_ + " needs a value";
      return false;
    }
    out = arguments_[at_++];
    return true;
  }

  bool count(std::size_t& out) {
    std::string text;
    if (!value(text)) return false;
    std::optional<std::size_t> n = whole_number(text);
    if (!n || *n > 1'000'000) {
      error_ = option_ + " takes a whole number from 0 to 1000000, not '" + text + "'";
      return false;
    }
    out = *n;
    return true;
  }

  bool real(double& out) {
    std::string text;
    if (!value(text)) return false;
    std::optional<double> x = real_number(text);
    if (!x) {
      error_ = option_ + " takes a number, not '" + text + "'";
      return false;
    }
    out = *x;
    return true;
  }

  ParsedCommandLine done(Action action) {
    CommandLine command;
    command.action = action;
    return {command, {}};
  }
  ParsedCommandLine failed(std::string reason = {}) { return {std::nullopt, reason.empty() ? error_ : reason}; }

  const std::vector<std::string>& arguments_;
  std::size_t at_ = 0;
  std::string option_;
  std::optional<std::string> attached_;
  std::string error_;
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

const char* help_text() {
  return R"(usage: qvdata import CSV_FILE --inputs N --outputs M [IMPORT OPTIONS]
       qvdata --help | --version

Makes the files of Quendar from a table.

import: turns a CSV file (a header line optional) into NAME.Pat, a pattern
file with its title line, and NAME.Par, a training parameter file for it.
  --inputs N        the first N fields of a line are the inputs
  --outputs M       the next M fields are the targets
  --output NAME     write NAME.Pat and NAME.Par (default: beside the CSV file,
                    named as it without its extension)
  --separator C     ',' or ';' (default: ';' when the first line holds one)
  --decimal-comma   numbers are written with a decimal comma (fields ';')
  --scale           inputs to [0, 1], targets to [0.1, 0.9]; prints the factors
  --eta X           Eta (default 0.5)
  --alpha X         Alpha (default 0.9)
  --hidden N        hidden neurons (default N + M)
  --rms X           the Error Tolerance stands for this root-mean-square
                    output error (default 0.1)
  --force           overwrite NAME.Pat and NAME.Par if they exist

Exit status: 0 the files were written, 1 nothing was written, 2 usage error.
)";
}

}  // namespace qvdata
