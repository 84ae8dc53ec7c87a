// Training runs that end with a run-time error: the report on the standard
// error stream, the exit status, what reached the console, and the files the
// run left behind.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

#include "program_run.h"
#include "quendar_run_expectations.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using test_support::records;
using test_support::Result;
using test_support::run_program;
using test_support::ScratchDir;
using train_test::prompt_and_hint;
using train_test::randomize_question;
using train_test::stored_weights_message;

// Runs the training program once for each case in a table of runs that must stop with a run-time
// error, and compares the outcome with the expected one. Many cases start from the shared valid
// parameter and pattern files and spoil one thing: a record, a value, the console answer or the
// weight file. The expected console is joined from the pieces the program prints, in order, so its
// length shows how far the run got. The shared texts are built from top to bottom when the test
// program starts, so a text must stand below those it is made from.
const std::string good_parameters =
    "fail.pat  'pattern file'\n"
    "fail.rep  'report file'\n"
    "0.5       Eta\n"
    "0.5       Alpha\n"
    "2         inputs\n"
    "2         hidden\n"
    "1         outputs\n"
    "2         patterns\n"
    "0.01      Tolerance\n";

const std::vector<std::string> echoes = {" fail.pat            pattern file        ",
                                         " fail.rep            report file         ",
                                         "  0.500000000000000     Eta                 ",
                                         "  0.500000000000000     Alpha               ",
                                         "           2inputs              ",
                                         "           2hidden              ",
                                         "           1outputs             ",
                                         "           2patterns            ",
                                         "  1.000000000000000E-002Tolerance           "};
// Joins the first echoes, each closed with CR LF, into the console text of a run that stopped
// after that many parameter records. With 4 it ends after Alpha, as when the fifth record holds a
// word where the number of inputs belongs. The index is not checked, so count must not exceed the
// nine entries; 0 gives an empty text.
std::string first_echoes(std::size_t count) {
  std::string text;
  for (std::size_t r = 0; r < count; ++r) text += echoes[r] + "\r\n";
  return text;
}
// What a run prints once it has read all nine parameter records. Placed above echoes, this would
// index a vector that is not yet constructed.
const std::string all_echoes = first_echoes(9);
// Comes after the title is read and before the values: MissingPatternFile ends without it,
// ShortPatternFile with it. The numbers follow from good_parameters: 2 inputs * 2 patterns = 4, 1
// output * 2 patterns = 2, and 6 in total.
const std::string reminder = records({"", " Make sure that the file  fail.pat            has got           4(input) + ",
                                      "           2(target),total =            6inputs"});
// A title and then the six values the reminder counts, two inputs and a target per line. The last
// line end matters: LastPatternWithoutLineEnd leaves it off and expects an end-of-file error.
const std::string good_patterns = "'two patterns'\n0.1 0.2  0.3\n0.4 0.5  0.6\n";

// One failing run: what the directory holds and what is typed, then what must be seen afterwards.
// The cases fill it by position, and errors and console have the same type, as do files and
// files_after, so swapping such a pair still compiles and shows only in the test results.
struct FailureCase {
  // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
  // and underscores, as GoogleTest demands.
  const char* name;
  std::map<std::string, std::string> files;  // present before the run
  // The first line names the parameter file and the second answers the RANDOMIZE question. A text
  // that stops earlier makes the program meet the end of its input, as NoAnswer does after the
  // first line.
  std::string console_input;
  // Equals the number in parentheses in the severe line of errors, in each case of the table.
  int exit_status;
  std::string errors;  // "@" stands for the scratch directory's full path
  std::string console;
  // An empty string demands an empty file, not a missing one. A file named neither here nor in
  // absent_after is not checked.
  std::map<std::string, std::string> files_after;  // whole contents after the run
  // Shows that the run ended before it connected these files, since connecting a missing data file
  // creates it, as MissingPatternFile expects.
  std::vector<std::string> absent_after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FailureCase. Without it a failure message would show the case as raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

// Fills in the scratch directory's path, which is known only once the directory exists. With
// /tmp/x, "file @/fail.par" becomes "file /tmp/x/fail.par"; a report without the mark, such as one
// for unit 5, comes back unchanged.
std::string with_directory(std::string text, const std::string& directory) {
  // The search goes on behind the inserted path. Resuming at its start would never end if the path
  // itself held an @.
  for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + directory.size()))
    text.replace(at, 1, directory);
  return text;
}

class QuendarFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(QuendarFailure, EndsWithTheReportAndItsStatus) {
  const FailureCase& c = GetParam();
  // A new directory for each case, so no weight file or report of an earlier run can change this
  // one or upset the absence checks.
  ScratchDir dir;
  for (const auto& [name, content] : c.files) dir.write(name, content);
  Result run = run_program(dir, QUENDAR_PATH, c.console_input);
  // EXPECT instead of ASSERT lets one failing run show all its differences at once.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.errors, with_directory(c.errors, dir.path()));
  EXPECT_EQ(run.output, c.console);
  // Existence is tested apart from the content, so an expected empty file that was never created
  // is reported as missing.
  for (const auto& [name, content] : c.files_after) {
    EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read(name), content) << name;
  }
  for (const std::string& name : c.absent_after) EXPECT_FALSE(dir.exists(name)) << name;
}

// Drops the tolerance record but keeps the line end before it, so the program reads eight whole
// records and then meets the end of the file. If 0.01 no longer stood in good_parameters, rfind
// would find nothing and substr would keep all nine records.
const std::string eight_records = good_parameters.substr(0, good_parameters.rfind("0.01"));

// The cases follow the program's steps: parameter file, pattern file, console answer, weight file.
// The two refused problem sizes stand last although they stop before any data file is connected.
// The unit in a report tells which input failed: 1 is the parameter file, 2 the pattern file, 5
// the console and 8 the weight file.
INSTANTIATE_TEST_SUITE_P(
    Runs, QuendarFailure,
    ::testing::Values(
        FailureCase{"MissingParameterFile",
                    {},
                    "fail.par\n",
                    29,
                    "forrtl: No such file or directory\nforrtl: severe (29): file not found, unit 1, file @/fail.par\n",
                    prompt_and_hint,
                    {},
                    {"fail.par", "fail.pat", "error.dat", "FinalWeights.dat"}},
        // The typed name loses its blanks; the report shows the full path.
        FailureCase{
            "MissingParameterFileTypedWithBlanks",
            {},
            "   nosuch.par    \n",
            29,
            "forrtl: No such file or directory\nforrtl: severe (29): file not found, unit 1, file @/nosuch.par\n",
            prompt_and_hint,
            {},
            {}},
        // Only the first 20 characters typed are the name.
        FailureCase{"TypedNameCutAtTwentyCharacters",
                    {},
                    "abcdefghijklmnopqrstuvwxyz\n",
                    29,
                    "forrtl: No such file or directory\n"
                    "forrtl: severe (29): file not found, unit 1, file @/abcdefghijklmnopqrst\n",
                    prompt_and_hint,
                    {},
                    {}},
        FailureCase{"EightParameterRecords",
                    {{"fail.par", eight_records}},
                    "fail.par\n1\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 1, file @/fail.par\n",
                    prompt_and_hint + first_echoes(8),
                    {},
                    {"fail.pat", "error.dat", "FinalWeights.dat"}},
        FailureCase{
            "CountThatIsNotANumber",
            {{"fail.par", good_parameters.substr(0, good_parameters.find("2         inputs")) + "many inputs\n"}},
            "fail.par\n1\n",
            59,
            "forrtl: severe (59): list-directed I/O syntax error, unit 1, file @/fail.par\n",
            prompt_and_hint + first_echoes(4),
            {},
            {"fail.pat"}},
        // Created empty by its connection; the title read finds the end of the file.
        FailureCase{"MissingPatternFile",
                    {{"fail.par", good_parameters}},
                    "fail.par\n1\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 2, file @/fail.pat\n",
                    prompt_and_hint + all_echoes,
                    {{"fail.pat", ""}, {"fail.rep", ""}, {"FinalWeights.dat", ""}, {"error.dat", ""}},
                    {}},
        // Five values where two patterns of three are needed: after the reminder.
        FailureCase{"ShortPatternFile",
                    {{"fail.par", good_parameters}, {"fail.pat", "title\n0.1 0.2 0.3\n0.4 0.5\n"}},
                    "fail.par\n1\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 2, file @/fail.pat\n",
                    prompt_and_hint + all_echoes + reminder,
                    {{"fail.rep", ""}},
                    {}},
        // A last pattern record without its line end is never read.
        FailureCase{"LastPatternWithoutLineEnd",
                    {{"fail.par", good_parameters}, {"fail.pat", "title\n0.1 0.2 0.3\n0.4 0.5 0.6"}},
                    "fail.par\n1\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 2, file @/fail.pat\n",
                    prompt_and_hint + all_echoes + reminder,
                    {},
                    {}},
        FailureCase{"PatternValueThatIsNotANumber",
                    {{"fail.par", good_parameters}, {"fail.pat", "title\n0.1 0.2 0.3\n0.4 0.5 abc\n"}},
                    "fail.par\n1\n",
                    59,
                    "forrtl: severe (59): list-directed I/O syntax error, unit 2, file @/fail.pat\n",
                    prompt_and_hint + all_echoes + reminder,
                    {},
                    {}},
        // A word is read as a number, and letters have no place in one.
        FailureCase{"AnswerThatIsAWord",
                    {{"fail.par", good_parameters}, {"fail.pat", good_patterns}},
                    "fail.par\nabc\n",
                    59,
                    "forrtl: severe (59): list-directed I/O syntax error, unit 5, file CONIN$\n",
                    prompt_and_hint + all_echoes + reminder + randomize_question,
                    {{"fail.rep", ""}},
                    {}},
        // A quoted text is a text value, which an integer cannot take.
        FailureCase{"AnswerThatIsAQuotedText",
                    {{"fail.par", good_parameters}, {"fail.pat", good_patterns}},
                    "fail.par\n'abc'\n",
                    64,
                    "forrtl: severe (64): input conversion error, unit 5, file CONIN$\n",
                    prompt_and_hint + all_echoes + reminder + randomize_question,
                    {},
                    {}},
        FailureCase{"AnswerWithAMisplacedSign",
                    {{"fail.par", good_parameters}, {"fail.pat", good_patterns}},
                    "fail.par\n1-2\n",
                    64,
                    "forrtl: severe (64): input conversion error, unit 5, file CONIN$\n",
                    prompt_and_hint + all_echoes + reminder + randomize_question,
                    {},
                    {}},
        FailureCase{"NoAnswer",
                    {{"fail.par", good_parameters}, {"fail.pat", good_patterns}},
                    "fail.par\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 5, file CONIN$\n",
                    prompt_and_hint + all_echoes + reminder + randomize_question,
                    {},
                    {}},
        // Any answer but 1 reads the weight file, which the connection created empty.
        FailureCase{"StoredWeightsWithoutAWeightFile",
                    {{"fail.par", good_parameters}, {"fail.pat", good_patterns}},
                    "fail.par\n2\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 8, file @/FinalWeights.dat\n",
                    prompt_and_hint + all_echoes + reminder + randomize_question + stored_weights_message,
                    {{"fail.rep", records({" Initial Weights are", "", "          weights between input and hidden"})},
                     {"FinalWeights.dat", ""}},
                    {}},
        // Two hidden rows, then one value of the first output row's two.
        FailureCase{"ShortWeightFile",
                    {{"fail.par", good_parameters},
                     {"fail.pat", good_patterns},
                     {"FinalWeights.dat", "0.1 0.2\n0.3 0.4\n0.5\n"}},
                    "fail.par\n0\n",
                    24,
                    "forrtl: severe (24): end-of-file during read, unit 8, file @/FinalWeights.dat\n",
                    prompt_and_hint + all_echoes + reminder + randomize_question + stored_weights_message,
                    {{"fail.rep", records({" Initial Weights are", "", "          weights between input and hidden",
                                           "  0.1000000      0.2000000    ", "  0.3000000      0.4000000    ", "",
                                           "          weights between hidden and output"})},
                     {"FinalWeights.dat", "0.1 0.2\n0.3 0.4\n0.5\n"}},
                    {}},
        // The stores of this shape would need some 4 * 10^15 bytes: refused
        // before any data file is connected.
        FailureCase{
            "StoresTooLargeForTheMachine",
            {{"fail.par",
              "big.pat 'pattern file'\nbig.rep 'report file'\n0.5 Eta\n0.5 Alpha\n"
              "100000 inputs\n100000 hidden\n1 outputs\n100000 patterns\n0.01 Tolerance\n"}},
            "fail.par\n1\n",
            41,
            "forrtl: severe (41): insufficient virtual memory\n",
            prompt_and_hint +
                records({" big.pat             pattern file        ", " big.rep             report file         ",
                         "  0.500000000000000     Eta                 ", "  0.500000000000000     Alpha               ",
                         "      100000inputs              ", "      100000hidden              ",
                         "           1outputs             ", "      100000patterns            ",
                         "  1.000000000000000E-002Tolerance           "}),
            {},
            {"big.pat", "big.rep", "FinalWeights.dat", "error.dat"}},
        // A size that does not even fit the machine's address arithmetic.
        FailureCase{
            "StoreSizeOverflows",
            {{"fail.par",
              "big.pat 'pattern file'\nbig.rep 'report file'\n0.5 Eta\n0.5 Alpha\n"
              "2147483647 inputs\n2147483647 hidden\n2147483647 outputs\n2147483647 patterns\n"
              "0.01 Tolerance\n"}},
            "fail.par\n1\n",
            41,
            "forrtl: severe (41): insufficient virtual memory\n",
            prompt_and_hint +
                records({" big.pat             pattern file        ", " big.rep             report file         ",
                         "  0.500000000000000     Eta                 ", "  0.500000000000000     Alpha               ",
                         "  2147483647inputs              ", "  2147483647hidden              ",
                         "  2147483647outputs             ", "  2147483647patterns            ",
                         "  1.000000000000000E-002Tolerance           "}),
            {},
            {"big.pat", "big.rep", "FinalWeights.dat", "error.dat"}}),
    [](const ::testing::TestParamInfo<FailureCase>& test) { return test.param.name; });

}  // namespace
