/*
 * Turns the program's arguments into a CommandLine, or into the reason they cannot be used. The
 * parser picks the command from the first argument, lets each option's row store its value in the
 * command, and collects the other arguments as operands. Only when all are read does the command's
 * own operand step check their count and whether the options go together. The first fault ends the
 * parse. The help text at the end describes the same commands.
 */
#include "data/command_line.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "data/options.h"
#include "data/program_files.h"
#include "network/file_names.h"
#include "toolkit/shown_text.h"

namespace data {
namespace {

// A lone "-" is an operand. This is asked only where an option or operand may begin, not of an
// option's value.
bool is_option(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// Why NAME cannot name the import's files, or nothing. Its last part is
// the programs' file name: it must be a file's name, which no tool takes for
// an option, of printable characters without blanks at its ends, short
// enough for NAME_test.Par to fit the programs' names.
std::string name_fault(const std::string& name) {
  // Only the last part is judged: "runs/iris" is checked as "iris", and "runs/" leaves nothing.
  const std::string base = std::filesystem::path(name).filename().string();
  const std::string shown = "the name '" + toolkit::visible(base) + "'";
  // This test must stay ahead of those below that read the first and last character, which an
  // empty name lacks.
  if (base.empty()) return "the name '" + toolkit::visible(name) + "' ends in no file name; give --output NAME";
  // The cast matters where char is signed: without it the bytes of non-ASCII letters would be
  // negative and pass for control characters.
  if (std::any_of(base.begin(), base.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return shown + " holds a control character; give --output NAME of printable characters";
  if (base == "." || base == "..") return shown + " names a directory, not a file; give --output NAME";
  if (base.front() == '-')
    return shown + " begins with '-', which qvcheck and other commands take for an option; give --output NAME";
  if (base.front() == ' ' || base.back() == ' ')
    return shown + " begins or ends with a blank, which the programs drop from a file name";
  // The length is in bytes, so a letter that UTF-8 writes in two bytes counts twice.
  if (base.size() > longest_base)
    return shown + " is too long: the programs keep " + std::to_string(network::file_name_length) +
           " characters of a file name, so NAME in NAME_test.Par may have at most " + std::to_string(longest_base) +
           "; give a shorter one with --output NAME";
  return {};
}

// Tells only whether the text is all digits. Whether the table has such a column is found later,
// by choose_column.
bool column_number(const std::string& column) {
  return !column.empty() && std::all_of(column.begin(), column.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why the options of an import do not go together, or nothing.
std::string import_conflicts(const ImportRequest& import) {
  const bool counts = import.inputs || import.outputs;
  // The columns come from another import, from --class or from the two counts, and each branch
  // refuses the options of the other ways. An import that passes uses exactly one of them.
  if (import.scale_from) {
    if (import.class_column || counts || !import.ignored_columns.empty())
      return "--scale-from takes the columns of the other import: give no --class, --inputs, --outputs or --ignore";
    if (import.scale) return "--scale-from takes the other import's scaling: give no --scale or --no-scale";
    if (!import.text_columns.empty() || !import.missing_values.empty() || import.drop_missing)
      return "--scale-from takes the other import's categories and missing values: give no --text, --missing or "
             "--missing-values";
  } else if (import.class_column) {
    if (counts) return "--class makes every other column an input: give no --inputs or --outputs";
    // The header option equals false only when it was given so; left unset, a name is let through,
    // and the table decides whether there is a header to find it in.
    if (import.header == false && !column_number(*import.class_column))
      return "--class " + *import.class_column + " names a column of the header, but --no-header says there is none";
  } else {
    // Later code relies on this: field_count_error reads both counts without a test.
    if (!import.inputs || !import.outputs) return "import needs --class COLUMN, or --inputs N and --outputs M";
    if (*import.inputs + *import.outputs == 0) return "--inputs and --outputs may not both be 0";
  }
  if (import.test_file && import.split) return "give --test or --split, not both";
  if (import.rms_error && import.tolerance) return "give --rms or --tolerance, not both";
  if (import.split && !import.seed) return "--split needs --seed N, so that the same rows are held out again";
  const bool targets_given = import.low_target || import.high_target;
  if (import.scale_from && !import.test_file && !import.split && targets_given)
    return "--low and --high are the targets of training rows: with --scale-from alone every row is a test row, for "
           "the other import's network and its targets";
  // With --scale-from, a target not given is the other import's, which the
  // import holds to the same rule.
  const double low = import.low_target.value_or(import.scale_from ? 0 : default_low_target);
  const double high = import.high_target.value_or(import.scale_from ? 1 : default_high_target);
  // With --scale-from, a target not given stands at the end of the range, so --low 0.3 alone is
  // tested as 0.3 < 1. The condition is written as a negation so that a NaN, for which every
  // comparison is false, is refused too.
  if (!(0 <= low && low < high && high <= 1))
    return "--low and --high are targets a logistic output can reach: 0 <= low < high <= 1";
  // The comma cannot serve as both: "1,5" would be split into two fields.
  if (import.decimal_comma && import.separator == ',') return "with --decimal-comma the fields are separated by ';'";
  return name_fault(output_name(import));
}

// Reads one argument list, which it holds by reference and which must outlive it. Each step
// returns a finished result, so a fault is passed straight up.
class Parser {
 public:
  explicit Parser(const std::vector<std::string>& arguments) : arguments_(arguments) {}

  ParsedCommandLine parse() {
    if (arguments_.empty()) return failed("no command given");
    const std::string& first = arguments_.front();
    if (first == "--help" || first == "-h" || first == "help") return done(Action::help);
    if (first == "--version") return done(Action::version);
    if (first == "import") return parse_command(Action::import);
    if (first == "score") return parse_command(Action::score);
    if (first == "predict") return parse_command(Action::predict);
    if (first == "tune") return parse_command(Action::tune);
    return failed("unknown command " + first);
  }

 private:
  // The options of a command, each by its row of the table, and its operands.
  ParsedCommandLine parse_command(Action action) {
    CommandLine command;
    command.action = action;
    std::vector<std::string> operands;
    // The index moves only in the body, as an option uses one argument or two. Operands and
    // options may come in any order: "import --class 5 a.csv" and "import a.csv --class 5" read
    // the same.
    for (std::size_t at = 1; at < arguments_.size();) {
      std::string name = arguments_[at++];
      if (!is_option(name)) {
        operands.push_back(name);
        continue;
      }
      // "--name=value" gives the value with the name.
      std::optional<std::string> attached;
      // The split is at the first '=', so "--output=a=b" gives the value "a=b", and "--output="
      // gives an empty value, which is not the same as none. The value is taken before resize cuts
      // it off the name.
      if (std::size_t equals = name.find('='); name.starts_with("--") && equals != std::string::npos) {
        attached = name.substr(equals + 1);
        name.resize(equals);
      }
      // Help wins over whatever follows it, but a faulty option before it has already ended the
      // parse.
      if (name == "--help" || name == "-h") return done(Action::help);
      const Option* option = find_option(action, name);
      if (option == nullptr) return failed("unknown option " + name);
      std::string value;
      // An option without an argument name is a switch, and refuses even an empty attached value.
      if (option->argument.empty()) {
        if (attached) return failed(name + " takes no value");
      } else if (attached) {
        value = *attached;
      } else if (at < arguments_.size()) {
        // The next argument is taken as it stands, even if it begins with '-'. This lets --slurm
        // receive a text of sbatch options, but also means that a forgotten value swallows the
        // option after it.
        value = arguments_[at++];
      } else {
        return failed(name + " needs a value");
      }
      // The option's row stores the value in the command itself and answers with an error text,
      // empty when it went well.
      if (std::string error = option->set(command, option->name, value); !error.empty()) return failed(error);
    }
    switch (action) {
      case Action::import: return import_operands(command, operands);
      case Action::predict: return predict_operands(command, operands);
      case Action::tune: return tune_operands(command, operands);
      // Only score reaches this, since parse() passes four commands. A new command needs a case
      // here, or its operands would be read as those of score.
      default: return score_operands(command, operands);
    }
  }

  ParsedCommandLine import_operands(CommandLine& command, const std::vector<std::string>& files) {
    if (files.empty()) return failed("import needs a CSV file");
    if (files.size() > 1) return failed("import takes one CSV file");
    // The file is stored before the conflicts are checked, because that check ends by asking
    // output_name for the name this request leads to.
    command.import.csv_file = files.front();
    if (std::string why = import_conflicts(command.import); !why.empty()) return failed(why);
    return {command, {}};
  }

  // A search of NAME; or with --replay, NAME TRIAL DIR; or with --task, as
  // a cluster's task runs it, NAME TASKS_FILE OFFSET.
  ParsedCommandLine tune_operands(CommandLine& command, const std::vector<std::string>& operands) {
    tune::TuneRequest& tune = command.tune;
    // Replay is looked at before --task, so giving both is refused here and not read as a cluster
    // task.
    if (tune.replay) {
      if (operands.size() != 3) return failed("--replay takes NAME TRIAL DIR");
      if (tune.resume || tune.slurm.sbatch_options || tune.task || tune.force)
        return failed("--replay takes no --resume, --force, --slurm or --task");
      tune.name = operands[0];
      tune.replay_trial = operands[1];
      tune.replay_directory = operands[2];
      return {command, {}};
    }
    if (tune.task) {
      // A wrong count of operands leaves the offset empty, so the test below refuses it together
      // with an offset that is no number.
      const std::string offset = operands.size() == 3 ? operands[2] : "";
      const char* end = offset.data() + offset.size();
      if (offset.empty() || std::from_chars(offset.data(), end, tune.task_offset).ptr != end)
        return failed("--task takes NAME TASKS_FILE OFFSET");
      tune.name = operands[0];
      tune.task_file = operands[1];
      return {command, {}};
    }
    if (operands.size() != 1)
      return failed(operands.empty() ? "tune needs the NAME of an import" : "tune takes one NAME");
    if (tune.resume && tune.force) return failed("give --resume or --force, not both");
    if (!tune.slurm.sbatch_options && (tune.slurm.trials_per_task || tune.slurm.throttle))
      return failed("--slurm-trials and --slurm-throttle go with --slurm 'SBATCH OPTIONS'");
    tune.name = operands.front();
    return {command, {}};
  }

  ParsedCommandLine score_operands(CommandLine& command, const std::vector<std::string>& names) {
    if (names.size() != 1) return failed(names.empty() ? "score needs the NAME of an import" : "score takes one NAME");
    command.score.name = names.front();
    return {command, {}};
  }

  ParsedCommandLine predict_operands(CommandLine& command, const std::vector<std::string>& operands) {
    if (operands.size() != 2)
      return failed(operands.size() < 2 ? "predict needs the NAME of an import and a CSV file of new rows"
                                        : "predict takes one NAME and one CSV file");
    PredictRequest& predict = command.predict;
    predict.name = operands[0];
    predict.csv_file = operands[1];
    // Predict does not pass through import_conflicts, so the rule on the decimal comma is kept
    // here as well.
    if (predict.decimal_comma && predict.separator == ',')
      return failed("with --decimal-comma the fields are separated by ';'");
    return {command, {}};
  }

  // Starts from a fresh command, so options read before a --help are dropped.
  ParsedCommandLine done(Action action) {
    CommandLine command;
    command.action = action;
    return {command, {}};
  }
  // A result holds either a command and an empty reason, or no command and the reason.
  ParsedCommandLine failed(std::string reason) { return {std::nullopt, std::move(reason)}; }

  const std::vector<std::string>& arguments_;
};

}  // namespace

ParsedCommandLine parse_command_line(const std::vector<std::string>& arguments) { return Parser(arguments).parse(); }

// The usage lines and descriptions are fixed text, and only the option lists are joined in from
// options_help. A change to the operands or to the rules of import_conflicts must therefore be
// carried into this text by hand. The raw strings keep their line breaks, so the layout here is
// what the user sees.
std::string help_text() {
  return R"(usage: qvdata import CSV_FILE (--class COLUMN | --inputs N --outputs M) [OPTIONS]
       qvdata import CSV_FILE --scale-from OTHER.qvdata [OPTIONS]
       qvdata score NAME [--format text|tsv]
       qvdata predict NAME NEW.csv [--output OUT.csv] [OPTIONS]
       qvdata tune NAME [OPTIONS]
       qvdata tune --replay NAME TRIAL DIR
       qvdata --help | --version

import: makes the programs' files from a table, all in NAME's directory:
NAME.Pat and NAME.Par for Quendar (report NAME.Res); with test rows,
NAME_test.dat and NAME_test.Par for Vosmerk (weights FinalWeights.dat,
results NAME_test.out); and NAME.qvdata, what the import decided. Run the
programs in NAME's directory. Every value is read back as the programs
read it before any file takes its name: all files are written, or none.
)" + options_help(Action::import) +
         R"(
score: reads NAME_test.out, written by Vosmerk on NAME_test.Par, and
NAME.qvdata: the accuracy and the confusion matrix of the classes, or the
root-mean-square error of each numeric target in the table's units.
)" + options_help(Action::score) +
         R"(
predict: the predictions of NAME's network for the new rows of NEW.csv,
prepared as the import prepared its rows, as CSV with a header line: the
row, then its class and each class's output, or each target's value.
The network is the one NAME_test.Par gives, its weights checked.
)" + options_help(Action::predict) +
         R"(
tune: chooses the hidden count, Eta, Alpha and the starting weights of NAME
(after qvdata import) by the network's error on validation rows held out of
its training rows, with early stopping and successive halving; writes
NAME.tune (a row per trial), NAME.tune.curves, NAME.tune.times, NAME.wts
(the chosen weights), and NAME.Par, NAME_test.Par (naming NAME.wts) and
NAME.qvdata with the chosen settings. The search keeps its record and each
trial's result in NAME.tune.d.
)" + options_help(Action::tune) +
         R"(
Exit status: 0 done, 1 nothing written or nothing scored (a file missing or
not matching), or the output could not be written, 2 usage error, 4 a search
that ended with trials unfinished.
)";
}

}  // namespace data
