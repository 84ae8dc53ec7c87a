// Whole training runs of the built program in scratch directories: the
// console, the report file, "error.dat" and "FinalWeights.dat", byte for byte.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <sstream>

#include "program_run.h"
#include "quendar_reference_training.h"
#include "quendar_run_expectations.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace train_test;
using test_support::Options;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::records;
using test_support::Result;
using test_support::run_program;
using test_support::ScratchDir;

// No patterns: nothing to learn, sumerror stays 0 and the first sweep
// converges; every report is still written. The weights are the generator's
// first fourteen draws, unchanged by training.
TEST(QuendarRun, ZeroPatternsConvergeInTheFirstSweep) {
  ScratchDir dir;
  // The remarks come quoted and bare, and the console repeats them as they stand here: "inputs",
  // not the "input neurons" of the shared remarks. console_until_question would therefore not
  // match this run, and the echo is written out below.
  dir.write("Quendar.Par",
            "zero.pat   'pattern file'\n"
            "zero.rep   'report file'\n"
            "0.5        Eta\n"
            "0.9        Alpha\n"
            "4          inputs\n"
            "1          hidden\n"
            "1          outputs\n"
            "0          patterns\n"
            "0.001      'Error Tolerance'\n");
  dir.write("zero.pat", "no patterns at all\n");
  Result run = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");

  EXPECT_EQ(run.output,
            prompt_and_hint +
                records({" zero.pat            pattern file        ", " zero.rep            report file         ",
                         "  0.500000000000000     Eta                 ", "  0.900000000000000     Alpha               ",
                         "           4inputs              ", "           1hidden              ",
                         "           1outputs             ", "           0patterns            ",
                         "  1.000000000000000E-003Error Tolerance     ", "",
                         " Make sure that the file  zero.pat            has got           0(input) + ",
                         "           0(target),total =            0inputs"}) +
                randomize_question + completion_banner("zero.rep"));

  // Inputs 1 to 4 into hidden neuron 1 take draws 1 to 8; the sign draws
  // 0.0257 and 0.0858 are below 0.25, 0.417 lies between 0.25 and 0.5, 0.768
  // above 0.75. v takes draws 9 and 10 (sign 0.144), u1 11 and 12 (0.497),
  // u2 13 and 14 (0.472).
  std::string blocks = records({"", "          weights between input and hidden",
                                " -0.4403724     -0.8302482      0.5388346      0.5267217    ", "",
                                "          weights between hidden and output", " -0.8279039    ", "",
                                "          weights for the bias neuron u1", "  0.5012013    ",
                                "          weights for the bias neuron u2", "  0.1864025    "});
  // The target table has no row, so its two heading records are followed at once by the empty
  // record that opens the summary.
  EXPECT_EQ(dir.read("zero.rep"),
            records({" Initial weights are"}) + blocks + records({" Final weights are"}) + blocks +
                records({"------------------------------------------------------------",
                         "Your Goal (target) vs. You Achieved (output)", "",
                         "******************** SUMMARY of the RUN ********************",
                         "Total number of iterations               1", "Error Tolerance= 0.100000E-02",
                         "Eta Value=0.5000  and Alpha =0.9000"}));
  // Sweep 1 is no multiple of 101, so this is the record that the converging sweep leaves.
  EXPECT_EQ(dir.read("error.dat"), records({"           1  0.000000000000000E+000"}));
  EXPECT_EQ(dir.read("FinalWeights.dat"), records({" -0.4403724     -0.8302482      0.5388346      0.5267217    ",
                                                   " -0.8279039    ", "  0.5012013    ", "  0.1864025    "}));
}

// Negative counts: no pattern is read and no weight but u1 exists; the
// reminder's products wrap in 32 bits: -65536 * -65536 is 2^32, which is 0,
// and -65536 * -32768 is 2^31, which is -2147483648.
TEST(QuendarRun, NegativeCountsWrapInTheReminder) {
  ScratchDir dir;
  dir.write("p.par",
            "n.pat 'pattern file'\n"
            "n.rep 'report file'\n"
            "1 Eta\n"
            "0 Alpha\n"
            "-65536 inputs\n"
            "1 hidden\n"
            "-32768 outputs\n"
            "-65536 patterns\n"
            "0 'Error Tolerance'\n");
  dir.write("n.pat", "title\n");
  Result run = run_program(dir, QUENDAR_PATH, "p.par\n1\n");
  EXPECT_EQ(run.exit_status, 0);
  // The total is formed from the wrapped products, 0 + -2147483648. console_until_question
  // multiplies in 64 bits and would show 4294967296 and 2147483648 instead, so the texts are
  // written out.
  EXPECT_EQ(run.output,
            prompt_and_hint +
                records({" n.pat               pattern file        ", " n.rep               report file         ",
                         "   1.00000000000000     Eta                 ", "  0.000000000000000E+000Alpha               ",
                         "      -65536inputs              ", "           1hidden              ",
                         "      -32768outputs             ", "      -65536patterns            ",
                         "  0.000000000000000E+000Error Tolerance     ", "",
                         " Make sure that the file  n.pat               has got           0(input) + ",
                         " -2147483648(target),total =  -2147483648inputs"}) +
                randomize_question + completion_banner("n.rep"));
  // One hidden neuron without inputs: an empty row; no output rows; u1 takes
  // draws 1 and 2; the u2 row is empty.
  std::string blocks = records(
      {"", "          weights between input and hidden", "", "", "          weights between hidden and output", "",
       "          weights for the bias neuron u1", " -0.4403724    ", "          weights for the bias neuron u2", ""});
  // In the blocks, the first of the two empty records after the input heading is the hidden
  // neuron's row, the second the blank that opens the next heading. Sumerror stays 0, which is not
  // above the tolerance 0, so one sweep is enough.
  EXPECT_EQ(dir.read("n.rep"), records({" Initial weights are"}) + blocks + records({" Final weights are"}) + blocks +
                                   records({"------------------------------------------------------------",
                                            "Your Goal (target) vs. You Achieved (output)", "",
                                            "******************** SUMMARY of the RUN ********************",
                                            "Total number of iterations               1",
                                            "Error Tolerance= 0.000000E+00", "Eta Value=1.0000  and Alpha =0.0000"}));
  EXPECT_EQ(dir.read("FinalWeights.dat"), records({"", " -0.4403724    ", ""}));
}

// One pattern (input 1, target 1) from a stored weight file of zeros: every
// neuron outputs 0.5, the error is 0.5 and sumerror is 0.125. The changes,
// with Eta 0.5: d2 = 0.5 * 0.5 * 0.5 = 0.125, v = 0.125 * 0.5 * 0.5 = 0.03125,
// u2 = 0.0625; the hidden delta uses the changed v: 0.25 * 0.125 * 0.03125
// = 0.0009765625, so w = u1 = 0.00048828125. The old weight file, longer
// than the new rows, holds only the new rows afterwards.
TEST(QuendarRun, OnePatternFromStoredZeroWeights) {
  ScratchDir dir;
  dir.write("one.par",
            "one.pat 'pattern file'\n"
            "one.rep 'report file'\n"
            "0.5 Eta\n"
            "0.9 Alpha\n"
            "1 inputs\n"
            "1 hidden\n"
            "1 outputs\n"
            "1 patterns\n"
            "0.2 'Error Tolerance'\n");
  dir.write("one.pat", "'one pattern'\n1   1\n");
  // The first four lines are the rows for w, v, u1 and u2, one value each. The nines after them
  // would show up in the comparison at the end if the new rows were written over the old text
  // without cutting it.
  dir.write("FinalWeights.dat", "0\n0\n0\n0\n9 9 9 9 9 9 9 9 9 9 9 9\n9 9 9 9 9 9 9 9 9 9 9 9\n");
  Result run = run_program(dir, QUENDAR_PATH, "one.par\n2\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output,
            prompt_and_hint +
                records({" one.pat             pattern file        ", " one.rep             report file         ",
                         "  0.500000000000000     Eta                 ", "  0.900000000000000     Alpha               ",
                         "           1inputs              ", "           1hidden              ",
                         "           1outputs             ", "           1patterns            ",
                         "  0.200000000000000     Error Tolerance     ", "",
                         " Make sure that the file  one.pat             has got           1(input) + ",
                         "           1(target),total =            2inputs"}) +
                randomize_question + stored_weights_message + completion_banner("one.rep"));
  // The heading for stored weights has a capital W, "Initial Weights are"; drawn weights get
  // "Initial weights are". The table shows the output 0.50000 that the zero weights gave, while
  // the final blocks already hold the changed ones: 0.125 is below the tolerance 0.2, but the
  // sweep that converges still changes the weights.
  EXPECT_EQ(dir.read("one.rep"), records({" Initial Weights are",
                                          "",
                                          "          weights between input and hidden",
                                          "  0.0000000E+00",
                                          "",
                                          "          weights between hidden and output",
                                          "  0.0000000E+00",
                                          "",
                                          "          weights for the bias neuron u1",
                                          "  0.0000000E+00",
                                          "          weights for the bias neuron u2",
                                          "  0.0000000E+00",
                                          " Final weights are",
                                          "",
                                          "          weights between input and hidden",
                                          "  4.8828125E-04",
                                          "",
                                          "          weights between hidden and output",
                                          "  3.1250000E-02",
                                          "",
                                          "          weights for the bias neuron u1",
                                          "  4.8828125E-04",
                                          "          weights for the bias neuron u2",
                                          "  6.2500000E-02",
                                          "------------------------------------------------------------",
                                          "Your Goal (target) vs. You Achieved (output)",
                                          "  1.00000                0.50000",
                                          "",
                                          "******************** SUMMARY of the RUN ********************",
                                          "Total number of iterations               1",
                                          "Error Tolerance= 0.200000E+00",
                                          "Eta Value=0.5000  and Alpha =0.9000"}));
  EXPECT_EQ(dir.read("error.dat"), records({"           1  0.125000000000000     "}));
  // The results have few binary digits (0.00048828125 is 2^-11), so singles hold them exactly and
  // the expected texts need no rounding.
  EXPECT_EQ(dir.read("FinalWeights.dat"),
            records({"  4.8828125E-04", "  3.1250000E-02", "  4.8828125E-04", "  6.2500000E-02"}));
}

// Everything a run with random initial weights must produce, from the
// reference computation: the Error Tolerance is the sumerror of sweep
// `converge_at`, so the run must stop exactly there.
struct Expected {
  RunSetup setup;
  std::string console, report, error_log, weight_file;
};

// Runs the reference for exactly converge_at sweeps and takes the texts along the way. converge_at
// must be at least 1, since entry 0 of the sumerror list is no sweep.
Expected expected_run(const Problem& problem, int converge_at) {
  ReferenceTraining reference(problem);
  reference.draw_initial_weights();
  // The blocks are kept now because each sweep changes the weights of the same object; the later
  // call to weight_blocks gives the final ones.
  std::string initial_blocks = weight_blocks(reference);
  // The leading 0.0 makes the index equal to the sweep number.
  std::vector<double> sumerror{0.0};
  for (int n = 1; n <= converge_at; ++n) sumerror.push_back(reference.sweep());
  double tolerance = sumerror[static_cast<std::size_t>(converge_at)];
  // An earlier sweep at or below the tolerance would stop the program sooner and make the expected
  // texts wrong. Sums of 0.4, 0.2 and 0.2 with converge_at 3 fail at n = 2, since 0.2 > 0.2 is
  // false. The negated form also reports a sumerror that is not a number.
  for (int n = 1; n < converge_at; ++n)
    if (!(sumerror[static_cast<std::size_t>(n)] > tolerance))
      ADD_FAILURE() << "the problem converges before sweep " << converge_at << ", at " << n;

  Expected e;
  e.setup = setup_for(problem, tolerance);
  e.console = console_until_question(e.setup);
  // The strict comparison leaves out the converging sweep: 25000 gives no report, 25001 gives one.
  for (int n = 25000; n < converge_at; n += 25000)
    e.console += progress_report(n, sumerror[static_cast<std::size_t>(n)], tolerance);
  e.console += completion_banner(e.setup);
  // Here the converging sweep is included, and the final record follows in any case. Converging at
  // 100 gives one record, at 101 two records for sweep 101, at 102 one for 101 and one for 102.
  for (int n = 101; n <= converge_at; n += 101)
    e.error_log += error_log_record(n, sumerror[static_cast<std::size_t>(n)]);
  e.error_log += error_log_record(converge_at, tolerance);
  e.report = records({" Initial weights are"}) + initial_blocks + records({" Final weights are"}) +
             weight_blocks(reference) + target_table(problem, reference) + run_summary(e.setup, converge_at);
  e.weight_file = weight_file(reference);
  return e;
}

// The name becomes part of the test name, so it must be unique in the suite and hold only letters,
// digits or underscores.
struct ConvergenceCase {
  const char* name;
  Problem problem;
  int converge_at;
};

// GoogleTest finds this by argument type and uses it to print the parameter of a failed test;
// otherwise it would dump the bytes of the struct.
void PrintTo(const ConvergenceCase& c, std::ostream* out) { *out << c.name << " at " << c.converge_at; }

class QuendarConvergence : public ::testing::TestWithParam<ConvergenceCase> {};

// A program that stops a sweep early or late shows it in more than one place: the iteration count
// in the report's summary and the final record of "error.dat" both name the sweep.
TEST_P(QuendarConvergence, StopsAtTheSweepThatReachesTheTolerance) {
  const ConvergenceCase& c = GetParam();
  Expected e = expected_run(c.problem, c.converge_at);
  ScratchDir dir;
  // The tolerance is the very sumerror of the chosen sweep, so it must reach the program to the
  // last bit; a value rounded down would make the run go past that sweep.
  dir.write("Quendar.Par", parameter_file(e.setup));
  dir.write(e.setup.pattern_file, pattern_file(c.problem));
  Result run = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, e.console);
  EXPECT_EQ(dir.read(e.setup.report_file), e.report);
  EXPECT_EQ(dir.read("error.dat"), e.error_log);
  EXPECT_EQ(dir.read("FinalWeights.dat"), e.weight_file);
}

const Problem one_pattern = make_problem(3, 2, 1, {{0.25f, 0.5f, 0.75f}}, {{0.8f}}, 0.5, 0.5);
// expected_run fails unless sumerror reaches a new low at each sweep this problem is used with:
// 30, 100, 101 and 102.
const Problem two_patterns = make_problem(2, 2, 1, {{0.2f, 0.8f}, {0.9f, 0.1f}}, {{0.3f}, {0.7f}}, 0.5, 0.5);
// The same patterns as above with smaller factors, 0.01 and 0.1: sumerror must still reach new
// lows at sweeps 25000 and 25001, where the progress report is tested.
const Problem slow_two_patterns = make_problem(2, 2, 1, {{0.2f, 0.8f}, {0.9f, 0.1f}}, {{0.3f}, {0.7f}}, 0.01, 0.1);
// Targets stand in the order XOR, AND, OR: inputs 1 and 1 give 0, 1, 1. TheExampleConverges uses
// this problem too, so it must keep agreeing with the example files.
const Problem three_outputs =
    make_problem(2, 3, 3, {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}},
                 {{0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}}, 0.5, 0.9);
// Seven inputs: the input-to-hidden rows continue on a second record.
const Problem seven_inputs =
    make_problem(7, 6, 2, {{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f}, {0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f}},
                 {{0.9f, 0.1f}, {0.1f, 0.9f}}, 0.3, 0.7);

// The sweeps are chosen around the two periods: 100, 101 and 102 for the error-log record, 25000
// and 25001 for the progress report. In LongRows the output rows and u1 have six values, one for
// each hidden neuron, so they too run on to a second record.
INSTANTIATE_TEST_SUITE_P(Runs, QuendarConvergence,
                         ::testing::Values(ConvergenceCase{"OnePatternFirstSweep", one_pattern, 1},
                                           ConvergenceCase{"BeforeTheFirstErrorLogRecord", two_patterns, 100},
                                           // The periodic record and the final record, both the same.
                                           ConvergenceCase{"AtTheFirstErrorLogRecord", two_patterns, 101},
                                           ConvergenceCase{"RightAfterTheFirstErrorLogRecord", two_patterns, 102},
                                           ConvergenceCase{"ThreeOutputs", three_outputs, 150},
                                           ConvergenceCase{"LongRows", seven_inputs, 40},
                                           // No progress report for the sweep that converges.
                                           ConvergenceCase{"AtTheFirstProgressReport", slow_two_patterns, 25000},
                                           ConvergenceCase{"RightAfterTheFirstProgressReport", slow_two_patterns,
                                                           25001}),
                         [](const ::testing::TestParamInfo<ConvergenceCase>& test) { return test.param.name; });

// The example of the examples directory: the logic functions XOR, AND and OR
// of two inputs as three outputs, with its own Error Tolerance.
TEST(QuendarRun, TheExampleConverges) {
  ScratchDir dir;
  // The run works on copies, so the files it writes land in the scratch directory. An empty file
  // ends the test here, before the program starts.
  for (const char* name : {"Quendar.Par", "LogicGates.Pat"}) {
    std::string content = read_file(std::string(EXAMPLES_DIR) + "/" + name);
    ASSERT_FALSE(content.empty()) << name;
    dir.write(name, content);
  }
  Result run = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  // The example's settings, as the example files give them.
  ReferenceTraining reference(three_outputs);
  reference.draw_initial_weights();
  std::string initial_blocks = weight_blocks(reference);
  const double tolerance = 0.005;
  int iterations = 0;
  double sumerror = 0.0;
  std::string error_log;
  // The order matters: sweep, count, periodic record, then the comparison. At least one sweep
  // runs, and a sumerror equal to the tolerance ends the loop.
  do {
    sumerror = reference.sweep();
    ++iterations;
    if (iterations % 101 == 0) error_log += error_log_record(iterations, sumerror);
    // The limit keeps a loop that does not converge from running forever, and below 25000 sweeps
    // no progress report is due.
    ASSERT_LT(iterations, 25000) << "the example converges quickly";
  } while (sumerror > tolerance);
  error_log += error_log_record(iterations, sumerror);
  EXPECT_EQ(dir.read("error.dat"), error_log);
  RunSetup setup = setup_for(three_outputs, tolerance);
  setup.pattern_file = "LogicGates.Pat";
  setup.report_file = "Quendar.Rep";
  EXPECT_EQ(dir.read("Quendar.Rep"), records({" Initial weights are"}) + initial_blocks +
                                         records({" Final weights are"}) + weight_blocks(reference) +
                                         target_table(three_outputs, reference) + run_summary(setup, iterations));
  EXPECT_EQ(dir.read("FinalWeights.dat"), weight_file(reference));
  EXPECT_NE(run.output.find(completion_banner(setup)), std::string::npos);
}

// Splits at white space, so the record ends and the grouping into rows vanish and the values come
// in file order. strtof rounds from the decimal text straight to single, without a step through
// double that could round twice.
std::vector<float> parsed_singles(const std::string& text) {
  std::vector<float> values;
  std::istringstream in(text);
  std::string word;
  while (in >> word) values.push_back(std::strtof(word.c_str(), nullptr));
  return values;
}

// A second run answers 2 and continues from the first run's weight file:
// the report shows the rows as read, the previous changes start at zero, and
// the weight file then holds only the second run's final rows.
TEST(QuendarRun, SecondRunContinuesFromTheStoredWeights) {
  Expected first = expected_run(two_patterns, 30);
  ScratchDir dir;
  dir.write("Quendar.Par", parameter_file(first.setup));
  dir.write(first.setup.pattern_file, pattern_file(two_patterns));
  Result run1 = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  ASSERT_EQ(run1.exit_status, 0);
  ASSERT_EQ(dir.read("FinalWeights.dat"), first.weight_file);

  // The second run starts from the values the first run wrote, as text.
  ReferenceTraining reference(two_patterns);
  // The file has about seven significant digits per weight, fewer than a single needs to come back
  // unchanged, so the first reference's final weights could differ from these in the last bits.
  std::vector<float> stored = parsed_singles(first.weight_file);
  // 2 * 2 input weights, 2 * 1 output weights, 2 for u1 and 1 for u2 make 9; the indices below
  // rely on it.
  ASSERT_EQ(stored.size(), 2u * 2u + 2u * 1u + 2u + 1u);
  // The file has a row per hidden neuron, but w is indexed by input first. stored[0] and stored[1]
  // lead into hidden neuron 0, so input 0 takes stored[0] and stored[2].
  reference.w = {{stored[0], stored[2]}, {stored[1], stored[3]}};
  reference.v = {{stored[4]}, {stored[5]}};
  reference.u1 = {stored[6], stored[7]};
  reference.u2 = {stored[8]};
  std::string initial_blocks = weight_blocks(reference);
  int iterations = 0;
  double sumerror = 0.0;
  do {
    sumerror = reference.sweep();
    ++iterations;
    // Fewer than 100 sweeps also means that no record for sweep 101 is due, so "error.dat" must
    // hold the final record alone.
    ASSERT_LT(iterations, 100) << "the second run goes on from the first run's sumerror";
  } while (sumerror > first.setup.tolerance);

  Result run2 = run_program(dir, QUENDAR_PATH, "Quendar.Par\n2\n");
  EXPECT_EQ(run2.exit_status, 0);
  EXPECT_EQ(run2.errors, "");
  EXPECT_EQ(run2.output, console_until_question(first.setup) + stored_weights_message + completion_banner(first.setup));
  EXPECT_EQ(dir.read(first.setup.report_file), records({" Initial Weights are"}) + initial_blocks +
                                                   records({" Final weights are"}) + weight_blocks(reference) +
                                                   target_table(two_patterns, reference) +
                                                   run_summary(first.setup, iterations));
  EXPECT_EQ(dir.read("error.dat"), error_log_record(iterations, sumerror));
  EXPECT_EQ(dir.read("FinalWeights.dat"), weight_file(reference));
}

// A run that never converges (a negative tolerance) is ended by the console
// interrupt: the report line, status 130, and the weight file as it was.
// Once training runs, the weights reached go to a file of their own first,
// and a line says so before the report line.
TEST(QuendarRun, InterruptLeavesTheWeightFileAsItWas) {
  RunSetup setup = setup_for(two_patterns, -1.0);
  ScratchDir dir;
  dir.write("Quendar.Par", parameter_file(setup));
  dir.write(setup.pattern_file, pattern_file(two_patterns));
  const std::string old_weights = "  0.5000000      0.2500000    \r\nnot a weight file at all\n";
  dir.write("FinalWeights.dat", old_weights);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  ProgramRun quendar(QUENDAR_PATH, {}, options);
  // The interrupt comes once the report file holds the final weights' heading.
  if (quendar.wait_for_file(dir.file(setup.report_file), " Final weights are\r\n")) quendar.signal(SIGINT);
  Result run = quendar.finish();
  // Signal 0 with status 130 means that the program caught the interrupt and left by itself; 130
  // is the usual 128 plus 2, the number of SIGINT.
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 130);
  // Both forms are accepted, because the signal can arrive just before training starts or in the
  // middle of it.
  EXPECT_TRUE(is_interrupt_report(run.errors, "forrtl: error (200): program aborting due to control-C event\n"))
      << run.errors;
  EXPECT_EQ(dir.read("FinalWeights.dat"), old_weights);
  // Nothing reaches the report file while training runs.
  ReferenceTraining reference(two_patterns);
  reference.draw_initial_weights();
  EXPECT_EQ(dir.read(setup.report_file),
            records({" Initial weights are"}) + weight_blocks(reference) + records({" Final weights are"}));
  // Only the beginning is compared, because a run that goes on long enough adds progress reports
  // after it.
  EXPECT_EQ(run.output.substr(0, console_until_question(setup).size()), console_until_question(setup));
}

}  // namespace

namespace {

// Only an answer of exactly 1 draws the weights; the free-form read
// truncates a decimal answer, reads T and F as -1 and 0, leaves the answer
// at 0 after a lone slash, and passes over an empty line.
struct AnswerCase {
  const char* name;
  // Sent after the parameter file's name and closed with a line end by the test. It may hold a
  // line end itself, as in the case that starts with an empty line.
  const char* typed;
  bool draws;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class QuendarAnswer : public ::testing::TestWithParam<AnswerCase> {};

// The stored weights are all 0.5, a value that the drawn weights checked here do not have, so the
// first rows of the report tell which source was used.
TEST_P(QuendarAnswer, OnlyOneDrawsTheWeights) {
  const AnswerCase& c = GetParam();
  ScratchDir dir;
  // No patterns and a tolerance of 0: sumerror 0 is not above it, so the run ends after one sweep
  // whatever the weights are.
  dir.write("a.par",
            "a.pat 'pattern file'\na.rep 'report file'\n0.5 Eta\n0.5 Alpha\n1 inputs\n1 hidden\n1 outputs\n"
            "0 patterns\n0 'Error Tolerance'\n");
  dir.write("a.pat", "title\n");
  dir.write("FinalWeights.dat", "0.5\n0.5\n0.5\n0.5\n");
  Result run = run_program(dir, QUENDAR_PATH, std::string("a.par\n") + c.typed + "\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.errors, "");
  const std::string message = " using the stored Weights from file  FinalWeights.Dat\r\n";
  // Drawn weights take two draws each, so w gets draws 1 and 2 and v draws 3 and 4. These give the
  // first two values of the four-input run above, -0.4403724 and -0.8302482.
  std::string report = dir.read("a.rep");
  std::string initial_rows =
      c.draws ? records({" Initial weights are", "", "          weights between input and hidden", " -0.4403724    ",
                         "", "          weights between hidden and output", " -0.8302482    "})
              : records({" Initial Weights are", "", "          weights between input and hidden", "  0.5000000    ",
                         "", "          weights between hidden and output", "  0.5000000    "});
  EXPECT_EQ(report.substr(0, initial_rows.size()), initial_rows);
  // For stored weights the message must follow the question directly; for drawn ones it must not
  // occur at all.
  if (c.draws)
    EXPECT_EQ(run.output.find(message), std::string::npos);
  else
    EXPECT_NE(run.output.find(randomize_question + message), std::string::npos);
}

// 1.5 becomes 1 and draws, 0.9 becomes 0 and does not. 10 shows that the whole number counts and
// not its first digit.
INSTANTIATE_TEST_SUITE_P(Answers, QuendarAnswer,
                         ::testing::Values(AnswerCase{"One", "1", true}, AnswerCase{"Two", "2", false},
                                           AnswerCase{"Zero", "0", false}, AnswerCase{"MinusOne", "-1", false},
                                           AnswerCase{"Ten", "10", false}, AnswerCase{"OnePointFive", "1.5", true},
                                           AnswerCase{"PointNine", "0.9", false}, AnswerCase{"LoneSlash", "/", false},
                                           AnswerCase{"True", "T", false}, AnswerCase{"False", "F", false},
                                           AnswerCase{"AfterAnEmptyLine", "\n1", true},
                                           AnswerCase{"WithBlanks", "   1   ", true}),
                         [](const ::testing::TestParamInfo<AnswerCase>& test) { return test.param.name; });

}  // namespace
