// The checker's command line: help, version, usage errors (exit status 2),
// and a parameter file that is not there; and every shipped example, which
// passes with no diagnostic before and after a training run.

#include <gtest/gtest.h>

#include "qvcheck_test_files.h"
#include "usage_case.h"

namespace {

using namespace check_test;
using test_support::Result;
using test_support::ScratchDir;
using Usage = test_support::UsageCase;

// The fixture keeps no state: each case of the table brings its arguments and the expected
// message, and the test body makes its own directory.
class UsageTest : public testing::TestWithParam<Usage> {};

// The directory stays empty, so a.Par and b.Par do not exist. The refusal has to come from the
// command line alone, with status 2, where a lone missing file gives status 1.
TEST_P(UsageTest, IsRefusedWithStatus2) {
  ScratchDir dir;
  test_support::expect_refused(run_qvcheck(dir, GetParam().arguments), GetParam(), "qvcheck");
}

// The texts hold the message line only. The hint that follows it, "Try 'qvcheck --help'.", is
// spelled out in full in EndOfOptions.
INSTANTIATE_TEST_SUITE_P(
    Table, UsageTest,
    testing::Values(Usage{"no_file", {}, "qvcheck: no parameter file given\n"},
                    Usage{"two_files", {"a.Par", "b.Par"}, "qvcheck: give one parameter file\n"},
                    Usage{"unknown_option", {"--bogus", "a.Par"}, "qvcheck: unknown option --bogus\n"},
                    Usage{"option_of_the_import", {"--scale", "a.Par"}, "qvcheck: unknown option --scale\n"}),
    test_support::usage_case_name);

// The import is qvdata's now; any command line of the old one says so.
TEST(CommandLine, ImportHasMoved) {
  // The lists put --import first, alone without its value, joined to its value by =, and after a
  // file. In the third, --inputs comes before it and must not be refused first as an unknown
  // option.
  const std::vector<std::vector<std::string>> imports = {
      {"--import", "d.csv", "--inputs", "2", "--outputs", "1", "--scale"},
      {"--import"},
      {"--inputs", "2", "--import=d.csv"},
      {"a.Par", "--import", "d.csv"},
  };
  for (const std::vector<std::string>& arguments : imports) {
    ScratchDir dir;
    dir.write("d.csv", "1,2,3\n");
    Result result = run_qvcheck(dir, arguments);
    EXPECT_EQ(result.output, "") << arguments.size();
    EXPECT_EQ(result.errors, "qvcheck: --import has moved: use qvdata import\n") << arguments.size();
    EXPECT_EQ(result.exit_status, 2) << arguments.size();
    // The one file is d.csv, written above; a count of 2 would mean that the refused command had
    // left something behind.
    EXPECT_EQ(snapshot(dir).size(), 1u) << "a file was written";
  }
}

TEST(CommandLine, HelpAndVersion) {
  ScratchDir dir;
  Result help = run_qvcheck(dir, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  // With a start position of 0, rfind can match only at the very beginning, so this asks whether
  // the help starts with the usage line.
  EXPECT_EQ(help.output.rfind("usage: qvcheck [--train | --predict] [--memory SIZE] PARAMETER_FILE\n", 0), 0u)
      << help.output;
  EXPECT_NE(help.output.find("Exit status: 0 no error found, 1 errors found, 2 usage error, 3 the report\n"
                             "could not be written.\n"),
            std::string::npos);
  Result version = run_qvcheck(dir, {"--version"});
  EXPECT_EQ(version.output, "qvcheck 1.0\n");
  EXPECT_EQ(version.exit_status, 0);
}

// After "--" every argument is a file: a name that begins with -, as
// qvdata import --output -x writes, and one that looks like an option.
TEST(CommandLine, EndOfOptions) {
  ScratchDir dir;
  dir.write("-x.Par", training_parameters);
  // The parameter text names P.Pat as its pattern file, so the check passes without an error only
  // if that file is there too.
  dir.write("P.Pat", patterns);
  Result result = run_qvcheck(dir, {"--", "-x.Par"});
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "qvcheck: -x.Par: training parameter file; shape 2-3-3, 4 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 0);
  // Options before "--" still count as options; only what follows it is taken as a file.
  EXPECT_EQ(run_qvcheck(dir, {"--train", "--", "-x.Par"}).exit_status, 0);
  // The same existing file without "--" is refused, which shows that the leading dash decides and
  // not whether the file exists.
  Result option = run_qvcheck(dir, {"-x.Par"});
  EXPECT_EQ(option.errors, "qvcheck: unknown option -x.Par\nTry 'qvcheck --help'.\n");
  EXPECT_EQ(option.exit_status, 2);
  // Behind "--" even --import is a plain file name, so the answer is the report on a missing file
  // and not the message that the import has moved.
  Result moved = run_qvcheck(dir, {"--", "--import"});
  EXPECT_EQ(moved.output,
            "--import: error: the parameter file does not exist: the program stops with \"file not found\"\n"
            "qvcheck: --import; 1 error, 0 warnings\n");
  EXPECT_EQ(run_qvcheck(dir, {"--", "-x.Par", "Q.Par"}).errors,
            "qvcheck: give one parameter file\nTry 'qvcheck --help'.\n");
}

TEST(CommandLine, ParameterFileThatIsNotThere) {
  ScratchDir dir;
  Result result = run_qvcheck(dir, {"missing.Par"});
  EXPECT_EQ(result.output,
            "missing.Par: error: the parameter file does not exist: the program stops with \"file not found\"\n"
            "qvcheck: missing.Par; 1 error, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 1);
  // Checking must not create what it looks for, as Quendar does with a pattern file it cannot
  // find.
  EXPECT_FALSE(dir.exists("missing.Par"));
}

TEST(CommandLine, NameLongerThanThePromptKeeps) {
  ScratchDir dir;
  dir.write("Training_of_the_gates.Par", training_parameters);
  dir.write("P.Pat", patterns);
  Result result = run_qvcheck(dir, {"Training_of_the_gates.Par"});
  EXPECT_EQ(result.output,
            "Training_of_the_gates.Par: warning: the name has 25 characters: typed at the program's prompt, only "
            "the first 20 are kept\n"
            "qvcheck: Training_of_the_gates.Par: training parameter file; shape 2-3-3, 4 patterns; no stored "
            "weights (only the RANDOMIZE answer 1 will work); 0 errors, 1 warning\n");
  // A warning alone leaves the status at 0; an error makes it 1.
  EXPECT_EQ(result.exit_status, 0);
}

// Every example, as shipped and after the example run has trained on it.
TEST(Examples, PassWithNoDiagnostic) {
  // The examples are copied because the training run writes into its directory, and the shipped
  // ones must stay as they are.
  ScratchDir dir;
  std::vector<std::string> parameter_files;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".sh") continue;
    std::filesystem::copy_file(entry.path(), dir.file(entry.path().filename().string()));
    if (entry.path().extension() == ".Par") parameter_files.push_back(entry.path().filename().string());
  }
  // Without this, a directory with no .Par file would let the loop below pass without checking
  // anything.
  ASSERT_FALSE(parameter_files.empty());
  Result before = run_qvcheck(dir, {"Quendar.Par"});
  EXPECT_EQ(before.output,
            "qvcheck: Quendar.Par: training parameter file; shape 2-3-3, 4 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n");
  EXPECT_EQ(before.exit_status, 0);
  // The input answers two prompts: the parameter file, then 1 for RANDOMIZE, the only answer that
  // works while no weights are stored. The run must come before the loop, which checks the files
  // as training leaves them.
  ASSERT_EQ(test_support::run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n").exit_status, 0);
  for (const std::string& file : parameter_files) {
    Result result = run_qvcheck(dir, {file});
    EXPECT_EQ(result.exit_status, 0) << file << ":\n" << result.output;
    // One line: the summary, and no diagnostic before it.
    EXPECT_EQ(result.output.find('\n'), result.output.size() - 1) << result.output;
    // The leading "; " matters: a bare "0 errors" would also be found in "10 errors".
    EXPECT_NE(result.output.find("; 0 errors, 0 warnings\n"), std::string::npos) << result.output;
  }
  EXPECT_EQ(run_qvcheck(dir, {"Vosmerk.Par"}).output,
            "qvcheck: Vosmerk.Par: prediction parameter file; shape 2-3-3, 5 datasets; 0 errors, 0 warnings\n");
}

}  // namespace
