#include "data/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "data/program_files.h"
#include "data/tune/tune_command_line.h"
#include "network/file_names.h"

namespace data {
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
    if (first == "score") return parse_score();
    if (first == "tune") return parse_tune();
    return failed("unknown command " + first);
  }

 private:
  ParsedCommandLine parse_import() {
    CommandLine command;
    command.action = Action::import;
    ImportRequest& import = command.import;
    std::vector<std::string> files;
    bool scale_given = false;
    bool header_given = false;
    while (next()) {
      const std::string& a = option_;
      if (a == "--help" || a == "-h") return done(Action::help);
      if (a == "--class") {
        if (!optional_value(import.class_column)) return failed();
      } else if (a == "--ignore") {
        std::string column;
        if (!value(column)) return failed();
        import.ignored_columns.push_back(column);
      } else if (a == "--inputs") {
        if (!optional_count(import.inputs)) return failed();
      } else if (a == "--outputs") {
        if (!optional_count(import.outputs)) return failed();
      } else if (a == "--hidden") {
        if (!optional_count(import.hidden)) return failed();
      } else if (a == "--output") {
        if (!optional_value(import.output_name)) return failed();
      } else if (a == "--test") {
        if (!optional_value(import.test_file)) return failed();
      } else if (a == "--split") {
        double fraction = 0;
        if (!real(fraction)) return failed();
        if (!(fraction > 0 && fraction < 1))
          return failed("--split takes a fraction between 0 and 1, not " + shown_value());
        import.split = fraction;
      } else if (a == "--seed") {
        std::string text;
        if (!value(text)) return failed();
        std::uint64_t seed = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
          return failed("--seed takes a whole number from 0 to 18446744073709551615, not '" + text + "'");
        import.seed = seed;
      } else if (a == "--scale-from") {
        if (!optional_value(import.scale_from)) return failed();
      } else if (a == "--scale" || a == "--no-scale") {
        if (scale_given) return failed("give --scale or --no-scale once");
        scale_given = true;
        import.scale = a == "--scale";
      } else if (a == "--header" || a == "--no-header") {
        if (header_given) return failed("give --header or --no-header once");
        header_given = true;
        import.header = a == "--header";
      } else if (a == "--low") {
        if (!real(import.low_target)) return failed();
      } else if (a == "--high") {
        if (!real(import.high_target)) return failed();
      } else if (a == "--separator") {
        std::string separator;
        if (!value(separator)) return failed();
        if (separator != "," && separator != ";") return failed("--separator takes ',' or ';'");
        import.separator = separator[0];
      } else if (a == "--decimal-comma") {
        import.decimal_comma = true;
      } else if (a == "--force") {
        import.force = true;
      } else if (a == "--eta") {
        if (!optional_real(import.eta)) return failed();
      } else if (a == "--alpha") {
        if (!optional_real(import.alpha)) return failed();
      } else if (a == "--rms") {
        if (!optional_real(import.rms_error)) return failed();
        if (!(*import.rms_error > 0)) return failed("--rms takes a number greater than 0");
      } else if (!a.empty() && a[0] == '-' && a != "-") {
        return failed("unknown option " + a);
      } else {
        files.push_back(a);
      }
    }
    if (files.empty()) return failed("import needs a CSV file");
    if (files.size() > 1) return failed("import takes one CSV file");
    import.csv_file = files.front();
    if (std::string why = import_conflicts(import); !why.empty()) return failed(why);
    return {command, {}};
  }

  ParsedCommandLine parse_score() {
    CommandLine command;
    command.action = Action::score;
    std::vector<std::string> names;
    while (next()) {
      const std::string& a = option_;
      if (a == "--help" || a == "-h") return done(Action::help);
      if (a == "--format") {
        std::string format;
        if (!value(format)) return failed();
        if (format != "text" && format != "tsv") return failed("--format takes text or tsv, not '" + format + "'");
        command.score.format = format == "tsv" ? ScoreFormat::tsv : ScoreFormat::text;
      } else if (!a.empty() && a[0] == '-' && a != "-") {
        return failed("unknown option " + a);
      } else {
        names.push_back(a);
      }
    }
    if (names.size() != 1) return failed(names.empty() ? "score needs the NAME of an import" : "score takes one NAME");
    command.score.name = names.front();
    return {command, {}};
  }

  ParsedCommandLine parse_tune() {
    std::vector<std::string> rest(arguments_.begin() + 1, arguments_.end());
    for (const std::string& a : rest)
      if (a == "--help" || a == "-h") return done(Action::help);
    auto parsed = tune::parse_tune_arguments(rest);
    if (auto* why = std::get_if<std::string>(&parsed)) return failed(*why);
    CommandLine command;
    command.action = Action::tune;
    command.tune = std::get<tune::TuneRequest>(parsed);
    return {command, {}};
  }

  // Why the options of an import do not go together, or nothing.
  static std::string import_conflicts(const ImportRequest& import) {
    const bool counts = import.inputs || import.outputs;
    if (import.scale_from) {
      if (import.class_column || counts || !import.ignored_columns.empty())
        return "--scale-from takes the columns of the other import: give no --class, --inputs, --outputs or --ignore";
      if (import.scale) return "--scale-from takes the other import's scaling: give no --scale or --no-scale";
    } else if (import.class_column) {
      if (counts) return "--class makes every other column an input: give no --inputs or --outputs";
      if (import.header == false && !column_number(*import.class_column))
        return "--class " + *import.class_column + " names a column of the header, but --no-header says there is none";
    } else {
      if (!import.inputs || !import.outputs) return "import needs --class COLUMN, or --inputs N and --outputs M";
      if (*import.inputs + *import.outputs == 0) return "--inputs and --outputs may not both be 0";
    }
    if (import.test_file && import.split) return "give --test or --split, not both";
    if (import.split && !import.seed) return "--split needs --seed N, so that the same rows are held out again";
    if (!(0 <= import.low_target && import.low_target < import.high_target && import.high_target <= 1))
      return "--low and --high are targets a logistic output can reach: 0 <= low < high <= 1";
    if (import.decimal_comma && import.separator == ',') return "with --decimal-comma the fields are separated by ';'";
    const std::string base = std::filesystem::path(output_name(import)).filename().string();
    if (base.empty()) return "the name '" + output_name(import) + "' ends in no file name; give --output NAME";
    if (base.front() == ' ' || base.back() == ' ')
      return "the name '" + base + "' begins or ends with a blank, which the programs drop from a file name";
    if (base.size() > longest_base)
      return "the name '" + base + "' is too long: the programs keep " + std::to_string(network::file_name_length) +
             " characters of a file name, so NAME in NAME_test.Par may have at most " + std::to_string(longest_base) +
             "; give a shorter one with --output NAME";
    return {};
  }

  static bool column_number(const std::string& column) {
    return !column.empty() && std::all_of(column.begin(), column.end(), [](char c) { return c >= '0' && c <= '9'; });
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

  bool optional_value(std::optional<std::string>& out) {
    std::string text;
    if (!value(text)) return false;
    out = text;
    return true;
  }

  bool optional_count(std::optional<std::size_t>& out) {
    std::size_t n = 0;
    if (!count(n)) return false;
    out = n;
    return true;
  }

  bool optional_real(std::optional<double>& out) {
    double x = 0;
    if (!real(x)) return false;
    out = x;
    return true;
  }

  std::string shown_value() const { return "'" + last_value_ + "'"; }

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
    last_value_ = text;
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
  std::string last_value_;
  std::string error_;
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

const char* help_text() {
  static const std::string text = R"(usage: qvdata import CSV_FILE (--class COLUMN | --inputs N --outputs M) [OPTIONS]
       qvdata import CSV_FILE --scale-from OTHER.qvdata [OPTIONS]
       qvdata score NAME [--format text|tsv]
       qvdata tune NAME [OPTIONS]
       qvdata tune --replay NAME TRIAL DIR
       qvdata --help | --version

import: makes the programs' files from a table, all in NAME's directory:
NAME.Pat and NAME.Par for Quendar (report NAME.Res); with test rows,
NAME_test.dat and NAME_test.Par for Vosmerk (weights FinalWeights.dat,
results NAME_test.out); and NAME.qvdata, what the import decided. Run the
programs in NAME's directory. Every value is read back as the programs
read it before any file takes its name: all files are written, or none.
  --output NAME       default: the CSV file's name without its extension;
                      at most 11 characters without the directory
  --class COLUMN      a column (number from 1, or header name) of class
                      labels: one target per class, every other column an
                      input; inputs are then scaled unless --no-scale
  --ignore COLUMN     leave a column out (may be given more than once)
  --inputs N          without --class: the first N kept fields are inputs
  --outputs M         ... and the next M are numeric targets
  --test CSV2         a second table of the same columns: the test rows
  --split FRACTION    hold out round(FRACTION * rows) of each class as the
                      test rows (at least one row of each class trains)
  --seed N            draw the split and shuffle the training rows with
                      SplitMix64 from seed N (needed by --split)
  --scale, --no-scale inputs to [0, 1], numeric targets to [low, high], by
                      the training rows' range
  --scale-from OTHER.qvdata
                      the columns, classes and factors of another import;
                      alone, every row is a test row (new rows to predict)
  --low X, --high X   the targets a class's output learns (0.1 and 0.9)
  --header, --no-header
                      whether the first line names the columns (default:
                      when a field of it, the class's aside, is no number)
  --separator C       ',' or ';' (default: ';' when the first line holds one)
  --decimal-comma     numbers are written with a decimal comma (fields ';')
  --eta X, --alpha X  Eta and Alpha (default 0.1 and 0.5)
  --hidden N          hidden neurons (default inputs + outputs, at least 8)
  --rms X             the Error Tolerance of a root-mean-square output error
                      X (default: 0.07 with classes, 0.03 for numeric
                      targets, plus what the overlap of the rows needs)
  --force             overwrite files that exist

score: reads NAME_test.out, written by Vosmerk on NAME_test.Par, and
NAME.qvdata: the accuracy and the confusion matrix of the classes, or the
root-mean-square error of each numeric target in the table's units.
  --format tsv        tab-separated lines for scripts

)" + std::string("\n") + tune::tune_help_text() +
                                  R"(
Exit status: 0 done, 1 nothing written or nothing scored (a file missing or
not matching), or the output could not be written, 2 usage error, 4 a search
that ended with trials unfinished.
)";
  return text.c_str();
}

}  // namespace data
