// qvdata's table of options, held against the man page and against what
// each option does: every option of the table is in the section of
// man/qvdata.1 that tells of its command, and every option those sections
// name is in the table; and for every option, a run
// of the real qvdata with it and one without it (or with another value) on
// a table where it matters give another console, exit status or file, so
// that an option that is parsed and then ignored fails here. The cases
// cover exactly the table's options: an option added without its case
// fails too. Tune's cluster options run on stand-ins for sbatch, squeue
// and scontrol, which keep what sbatch is given.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "data/options.h"
#include "qvcheck_test_files.h"
#include "qvdata_run.h"
#include "score_model.h"
#include "slurm_stand_in.h"

namespace {

using check_test::Files;
using check_test::write_files;
using data_test::run_qvdata;
using test_support::Options;
using test_support::ProgramRun;
using test_support::Result;
using test_support::ScratchDir;

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The man page's sections by their headings, with troff's escaped minus
// signs as plain ones.
std::map<std::string, std::string> man_page_sections() {
  std::istringstream page(file_text(EXAMPLES_DIR "/../man/qvdata.1"));
  std::map<std::string, std::string> sections;
  std::string* section = nullptr;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH ")) section = &sections[line.substr(4)];
    if (section == nullptr) continue;
    for (std::size_t i = 0; i < line.size(); ++i) {
      if (line.compare(i, 2, "\\-") == 0) ++i;
      *section += line[i];
    }
    *section += '\n';
  }
  return sections;
}

bool in_name(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Every "--name" a text holds, and every "-x" of one letter standing alone.
std::set<std::string> options_in(const std::string& text) {
  std::set<std::string> names;
  for (std::size_t at = text.find('-'); at != std::string::npos; at = text.find('-', at + 1)) {
    if (at > 0 && in_name(text[at - 1])) continue;
    if (text.compare(at, 2, "--") == 0) {
      std::size_t end = at + 2;
      while (end < text.size() && in_name(text[end])) ++end;
      if (end > at + 2) names.insert(text.substr(at, end - at));
      at = end - 1;
    } else if ((at == 0 || !is_letter(text[at - 1])) && at + 1 < text.size() && is_letter(text[at + 1]) &&
               (at + 2 == text.size() || !(in_name(text[at + 2]) || is_letter(text[at + 2])))) {
      names.insert(text.substr(at, 2));
    }
  }
  return names;
}

std::set<std::string> table_options(std::optional<data::Action> command = std::nullopt) {
  std::set<std::string> names;
  for (const data::Option& option : data::options())
    if (!command || option.command == *command) names.insert(std::string(option.name));
  return names;
}

// The options of sbatch that tune's section names as those it gives sbatch
// (and so refuses in --slurm's).
const std::set<std::string> sbatch_options{"--array",  "--chdir",  "--cpus-per-task", "--job-name",
                                           "--output", "--signal", "--wrap"};

std::set<std::string> without(std::set<std::string> names, const std::set<std::string>& others) {
  for (const std::string& name : others) EXPECT_EQ(names.erase(name), 1u) << name << " is no longer named";
  return names;
}

// The man page tells of the import's options in IMPORT and OPTIONS, of
// score's in SCORE, of predict's in PREDICT and of tune's in TUNE: each of
// the table's is there, and each option those sections name is the
// table's.
TEST(Options, AreThoseOfTheManPage) {
  std::map<std::string, std::string> sections = man_page_sections();
  const std::pair<data::Action, std::set<std::string>> commands[] = {
      {data::Action::import, options_in(sections["IMPORT"] + sections["OPTIONS"])},
      {data::Action::score, options_in(sections["SCORE"])},
      {data::Action::predict, options_in(sections["PREDICT"])},
      {data::Action::tune, without(options_in(sections["TUNE"]), sbatch_options)}};
  for (const auto& [command, documented] : commands) {
    const std::set<std::string> taken = table_options(command);
    for (const std::string& name : taken) EXPECT_TRUE(documented.contains(name)) << name << " is not in man/qvdata.1";
    for (const std::string& name : documented)
      EXPECT_TRUE(taken.contains(name)) << "man/qvdata.1 names " << name << ", which the command does not take";
  }
}

TEST(Options, HelpShowsEveryOption) {
  ScratchDir dir;
  const std::set<std::string> shown = options_in(run_qvdata(dir, {"--help"}).output);
  for (const std::string& name : table_options()) EXPECT_TRUE(shown.contains(name)) << name;
}

// --- What each option does ----------------------------------------------------

// Six rows of two classes, a header.
const char* const classes_csv = "x,y,k\n1,5,a\n2,6,b\n3,4,a\n4,8,b\n5,2,a\n6,3,b\n";
// Two inputs and a target, no header.
const char* const numbers_csv = "1,2,3\n2,4,5\n3,1,2\n4,3,8\n";

// An earlier import of x in [0, 8] and the classes a and b.
const char* const earlier_record =
    "qvdata 1\ntable\tt.csv\ncolumn\t1\tinput\tx\t0\t8\ncolumn\t2\tclass\tk\nclass\ta\nclass\tb\n"
    "targets\t0.1\t0.9\nscaled\tyes\nnetwork\t1\t8\t2\ntraining\t6\ntest\tt.csv\t2\nrow\t1\t5\ta\nrow\t2\t6\tb\n";

// Vosmerk's results of the earlier import's two test rows:
// (7X,A10,10X,F6.3), a heading of four lines.
const char* const earlier_results =
    "     For dataset      Calculated Output\r\n      (Strata)              (DF)\r\n"
    "     ------------     -----------------\r\n\r\n"
    "       1                    8.000\r\n       1                    2.000\r\n"
    "       2                    1.000\r\n       2                    9.000\r\n";

// The earlier import, its prediction run whose outputs Vosmerk prints as
// earlier_results, and those results, as the score reads them.
Files scored_earlier() {
  Files files{{"e.qvdata", earlier_record}, {"e_test.out", earlier_results}};
  for (const auto& [name, text] : score_test::prediction_run_files("e", {{8, 2}, {1, 9}})) files[name] = text;
  return files;
}

// The earlier import and its network, and a table of new rows.
Files predicting(const std::string& new_csv, Files more = {}) {
  Files files = scored_earlier();
  files["new.csv"] = new_csv;
  for (auto& [name, text] : more) files[name] = text;
  return files;
}
const std::vector<std::string> predict_new{"predict", "e", "new.csv"};

using Runs = std::vector<std::vector<std::string>>;

struct Effect {
  const char* option;  // whose effect the two runs show
  Files tables;        // the directory before each run
  std::vector<std::string> without;
  std::vector<std::string> with;
  Runs before = {};          // run first in the directory, each as it stands: the import a tune needs
  bool on_stand_in = false;  // sbatch, squeue and scontrol on the PATH are the stand-ins
};

void PrintTo(const Effect& e, std::ostream* out) { *out << e.with.front() << " " << e.option; }

// What a run leaves: its consoles, its exit status and every file but
// NAME.tune.times (the seconds of a search's trials), each with the run's
// own directory as DIR.
struct Outcome {
  Result result;
  std::map<std::string, std::string> files;
};

std::string with_directory_as_dir(std::string text, const std::string& directory) {
  for (std::size_t at = text.find(directory); at != std::string::npos; at = text.find(directory, at + 3))
    text.replace(at, directory.size(), "DIR");
  return text;
}

Outcome outcome_of(const Files& tables, const std::vector<std::string>& arguments, const Runs& before = {},
                   bool on_stand_in = false) {
  ScratchDir dir;
  write_files(dir, tables);
  Options options(dir.path());
  if (on_stand_in) options.environment.push_back(test_support::install_slurm_stand_in(dir));
  for (const std::vector<std::string>& run : before) {
    Result r = ProgramRun(QVDATA_PATH, run, options).finish();
    EXPECT_EQ(r.exit_status, 0) << run.front() << ": " << r.errors;
  }
  Outcome outcome{ProgramRun(QVDATA_PATH, arguments, options).finish(), {}};
  // A directory (NAME.tune.d, the stand-ins') counts by its name.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with(".tune.times")) continue;
    outcome.files[name] = entry.is_directory()
                              ? "(a directory)"
                              : with_directory_as_dir(test_support::read_file(entry.path()), dir.path());
  }
  outcome.result.output = with_directory_as_dir(outcome.result.output, dir.path());
  outcome.result.errors = with_directory_as_dir(outcome.result.errors, dir.path());
  return outcome;
}

bool differ(const Outcome& a, const Outcome& b) {
  return a.result.output != b.result.output || a.result.errors != b.result.errors ||
         a.result.exit_status != b.result.exit_status || a.files != b.files;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

const Files classes{{"c.csv", classes_csv}};
const Files numbers{{"n.csv", numbers_csv}};
const std::vector<std::string> import_classes{"import", "c.csv", "--class", "k"};
// Six rows of two classes, one of them without its y.
const Files gaps{{"g.csv", "x,y,k\n1,5,a\n2,NA,b\n3,4,a\n4,8,b\n5,2,a\n6,3,b\n"}};
const std::vector<std::string> import_gaps{"import", "g.csv", "--class", "k"};
const Files dashes{{"g.csv", "x,y,k\n1,5,a\n2,-,b\n3,4,a\n4,8,b\n5,2,a\n6,3,b\n"}};
const std::vector<std::string> import_dashes = import_gaps;
const std::vector<std::string> import_numbers{"import", "n.csv", "--inputs", "2", "--outputs", "1"};

// A search of the six rows' import: one setting, one start, two budgets.
const std::vector<std::string> tune_classes =
    with({"tune", "c"}, {"--hidden", "2", "--eta", "0.5", "--alpha", "0.5", "--starts", "1", "--budgets", "10,20",
                         "--patience", "10", "--checkpoint", "10"});
const std::vector<std::string> tune_on_cluster = with(tune_classes, {"--slurm", ""});
const Runs imported{import_classes};
const Runs tuned{import_classes, tune_classes};

const Effect effects[] = {
    {"--output", classes, import_classes, with(import_classes, {"--output", "other"})},
    {"--class", classes, {"import", "c.csv", "--class", "y"}, import_classes},
    {"--ignore", classes, import_classes, with(import_classes, {"--ignore", "y"})},
    {"--text", classes, import_classes, with(import_classes, {"--text", "x"})},
    {"--missing", gaps, import_gaps, with(import_gaps, {"--missing", "drop"})},
    // A "-" among numbers is no number, unless it stands for a missing value.
    {"--missing-values", dashes, import_dashes, with(import_dashes, {"--missing-values", "-"})},
    {"--inputs", numbers, {"import", "n.csv", "--inputs", "1", "--outputs", "2"}, import_numbers},
    {"--outputs", numbers, {"import", "n.csv", "--inputs", "3", "--outputs", "0"}, import_numbers},
    {"--test",
     {{"c.csv", classes_csv}, {"t.csv", "x,y,k\n7,1,a\n8,2,b\n"}},
     import_classes,
     with(import_classes, {"--test", "t.csv"})},
    {"--split", classes, with(import_classes, {"--seed", "1"}),
     with(import_classes, {"--seed", "1", "--split", "0.4"})},
    {"--seed", classes, import_classes, with(import_classes, {"--seed", "2"})},
    // Scaling is the default: --scale in the place of --no-scale.
    {"--scale", numbers, with(import_numbers, {"--no-scale"}), with(import_numbers, {"--scale"})},
    {"--no-scale", classes, import_classes, with(import_classes, {"--no-scale"})},
    {"--scale-from",
     {{"t.qvdata", earlier_record}, {"new.csv", "x,k\n4,a\n16,b\n2,a\n9,b\n"}},
     {"import", "new.csv", "--class", "k", "--output", "n"},
     {"import", "new.csv", "--scale-from", "t.qvdata", "--output", "n"}},
    {"--low", classes, import_classes, with(import_classes, {"--low", "0.2"})},
    {"--high", classes, import_classes, with(import_classes, {"--high", "0.8"})},
    // A first line of numbers named as a header.
    {"--header", numbers, import_numbers, with(import_numbers, {"--header"})},
    // A first line of words taken as data, which is no number.
    {"--no-header", classes, {"import", "c.csv", "--class", "3"}, {"import", "c.csv", "--class", "3", "--no-header"}},
    // The first line holds a ';' in a quoted name.
    {"--separator",
     {{"s.csv", "\"x;y\",z\n1,2\n3,4\n"}},
     {"import", "s.csv", "--inputs", "1", "--outputs", "1"},
     {"import", "s.csv", "--inputs", "1", "--outputs", "1", "--separator", ","}},
    {"--decimal-comma",
     {{"d.csv", "1;2,5;3\n2;1,5;4\n"}},
     {"import", "d.csv", "--inputs", "2", "--outputs", "1"},
     {"import", "d.csv", "--inputs", "2", "--outputs", "1", "--decimal-comma"}},
    {"--eta", classes, import_classes, with(import_classes, {"--eta", "0.3"})},
    {"--alpha", classes, import_classes, with(import_classes, {"--alpha", "0.2"})},
    {"--hidden", classes, import_classes, with(import_classes, {"--hidden", "3"})},
    {"--rms", classes, import_classes, with(import_classes, {"--rms", "0.2"})},
    {"--tolerance", classes, import_classes, with(import_classes, {"--tolerance", "0.5"})},
    {"--force", {{"c.csv", classes_csv}, {"c.Pat", "mine\n"}}, import_classes, with(import_classes, {"--force"})},
    {"--format", scored_earlier(), {"score", "e"}, {"score", "e", "--format", "tsv"}},
    {"--output", predicting("x\n1\n"), predict_new, with(predict_new, {"--output", "out.csv"})},
    {"--format", predicting("x\n1\n"), predict_new, with(predict_new, {"--format", "tsv"})},
    {"--id", predicting("x,k\n1,one\n"), predict_new, with(predict_new, {"--id", "k"})},
    {"--weights",
     predicting("x\n1\n",
                {{"other.wts", score_test::prediction_run_files("o", {{5, 5}, {5, 5}}).at("FinalWeights.dat")}}),
     predict_new, with(predict_new, {"--weights", "other.wts"})},
    {"--separator", predicting("\"a;b\",x\n1,2\n"), predict_new, with(predict_new, {"--separator", ","})},
    {"--decimal-comma", predicting("x;k\n1,5;a\n"), predict_new, with(predict_new, {"--decimal-comma"})},
    {"--header", predicting("2\n3\n"), predict_new, with(predict_new, {"--header"})},
    {"--no-header", predicting("x\n3\n"), predict_new, with(predict_new, {"--no-header"})},
    {"--skip-bad-rows", predicting("x\n1\nabc\n"), predict_new, with(predict_new, {"--skip-bad-rows"})},
    {"--force", predicting("x\n1\n", {{"out.csv", "mine\n"}}), with(predict_new, {"--output", "out.csv"}),
     with(predict_new, {"--output", "out.csv", "--force"})},
    // Of each class's 3 rows, round(0.2 * 3) = 1 validates; with 0.5, round(1.5) = 2.
    {"--validation", classes, tune_classes, with(tune_classes, {"--validation", "0.5"}), imported},
    {"--seed", classes, tune_classes, with(tune_classes, {"--seed", "2"}), imported},
    {"--hidden", classes, tune_classes, with(tune_classes, {"--hidden", "3"}), imported},
    {"--eta", classes, tune_classes, with(tune_classes, {"--eta", "0.3"}), imported},
    {"--alpha", classes, tune_classes, with(tune_classes, {"--alpha", "0.2"}), imported},
    {"--starts", classes, tune_classes, with(tune_classes, {"--starts", "2"}), imported},
    {"--budgets", classes, tune_classes, with(tune_classes, {"--budgets", "10,30"}), imported},
    // Within 200 sweeps the validation error stops falling for more than 10.
    {"--patience", classes, with(tune_classes, {"--budgets", "200"}),
     with(tune_classes, {"--budgets", "200", "--patience", "100"}), imported},
    {"--checkpoint", classes, tune_classes, with(tune_classes, {"--checkpoint", "5"}), imported},
    // Of 4 settings, ceil(4 / 3) = 2 go on to the second budget; ceil(4 / 4) = 1.
    {"--factor", classes, with(tune_classes, {"--hidden", "2,3", "--eta", "0.5,0.3"}),
     with(tune_classes, {"--hidden", "2,3", "--eta", "0.5,0.3", "--factor", "4"}), imported},
    // The sumerror of 4 rows of 2 outputs is at most 4 * 2 / 2: the trial converges at once.
    {"--tolerance", classes, tune_classes, with(tune_classes, {"--tolerance", "5"}), imported},
    // The CPUs a task asks for: NAME.tune is the same for every -j.
    {"-j", classes, tune_on_cluster, with(tune_on_cluster, {"-j", "2"}), imported, true},
    {"--jobs", classes, tune_on_cluster, with(tune_on_cluster, {"--jobs", "2"}), imported, true},
    {"--format", classes, tune_classes, with(tune_classes, {"--format", "tsv"}), imported},
    {"--force", classes, tune_classes, with(tune_classes, {"--force"}), tuned},
    {"--resume", classes, {"tune", "c"}, {"tune", "c", "--resume"}, tuned},
    {"--slurm", classes, tune_classes, tune_on_cluster, imported, true},
    {"--slurm-trials", classes, with(tune_on_cluster, {"--starts", "2"}),
     with(tune_on_cluster, {"--starts", "2", "--slurm-trials", "2"}), imported, true},
    {"--slurm-throttle", classes, with(tune_on_cluster, {"--starts", "2"}),
     with(tune_on_cluster, {"--starts", "2", "--slurm-throttle", "1"}), imported, true},
    {"--replay", classes, {"tune", "c", "1", "again"}, {"tune", "--replay", "c", "1", "again"}, tuned},
    {"--task",
     {{"c.csv", classes_csv}, {"tasks", "10 1\n"}},
     {"tune", "c", "tasks", "0"},
     {"tune", "--task", "c", "tasks", "0"},
     tuned},
};

class EffectTest : public testing::TestWithParam<Effect> {};

TEST_P(EffectTest, ChangesWhatTheRunLeaves) {
  const Effect& e = GetParam();
  ASSERT_NE(std::find(e.with.begin(), e.with.end(), e.option), e.with.end()) << "the run with it does not give it";
  const Outcome without = outcome_of(e.tables, e.without, e.before, e.on_stand_in);
  const Outcome with = outcome_of(e.tables, e.with, e.before, e.on_stand_in);
  EXPECT_TRUE(differ(without, with)) << e.option << " changed nothing: " << with.result.output << with.result.errors;
}

// The command of an effect's runs and its option, as the table names them.
std::string command_option(const Effect& e) { return e.with.front() + " " + e.option; }

INSTANTIATE_TEST_SUITE_P(Table, EffectTest, testing::ValuesIn(effects), [](const testing::TestParamInfo<Effect>& e) {
  // The import's options by their names alone; the others' after their command.
  std::string name = e.param.with.front() == "import" ? "" : e.param.with.front() + "_";
  for (char c : std::string(e.param.option))
    if (c != '-') name += c;
  return name;
});

// Every option of the table has its case, and only they: an option added to
// the table without a run that shows its effect fails here.
TEST(Options, EachHasACaseThatShowsItsEffect) {
  std::set<std::string> covered;
  for (const Effect& e : effects)
    EXPECT_TRUE(covered.insert(command_option(e)).second) << command_option(e) << " twice";
  std::set<std::string> taken;
  for (const data::Option& option : data::options()) {
    const char* command = option.command == data::Action::import    ? "import"
                          : option.command == data::Action::score   ? "score"
                          : option.command == data::Action::predict ? "predict"
                                                                    : "tune";
    taken.insert(std::string(command) + " " + std::string(option.name));
  }
  EXPECT_EQ(covered, taken);
}

// The comparison sees an option that does nothing: one given its default
// value leaves exactly what the run without it leaves, as an option that is
// parsed and then ignored would.
TEST(Options, AnOptionThatChangesNothingFailsItsCase) {
  const Outcome without = outcome_of(classes, import_classes);
  for (const std::vector<std::string>& defaults :
       {std::vector<std::string>{"--eta", "0.1"}, {"--alpha", "0.5"}, {"--low", "0.1"}, {"--hidden", "8"}}) {
    SCOPED_TRACE(defaults[0]);
    EXPECT_FALSE(differ(without, outcome_of(classes, with(import_classes, defaults))));
  }
  // A search's: its own seed and checkpoint, and other counts of trials at once.
  const Outcome search = outcome_of(classes, tune_classes, imported);
  for (const std::vector<std::string>& defaults :
       {std::vector<std::string>{"--seed", "1"}, {"-j", "1"}, {"-j", "3"}, {"--checkpoint", "10"}}) {
    SCOPED_TRACE(defaults[0] + " " + defaults[1]);
    EXPECT_FALSE(differ(search, outcome_of(classes, with(tune_classes, defaults), imported)));
  }
  // Run on the stand-in cluster, the search leaves the same files as here,
  // and what it gave sbatch.
  Outcome on_cluster = outcome_of(classes, tune_on_cluster, imported, true);
  EXPECT_EQ(on_cluster.files.erase("sbatch.args"), 1u);
  EXPECT_EQ(on_cluster.files.erase("slurm-bin"), 1u);
  EXPECT_FALSE(differ(search, on_cluster)) << on_cluster.result.errors;
}

}  // namespace
