// The sweep limit QV_SWEEP_LIMIT: a run that has not converged by the end
// of sweep N ends there, its weights kept in "StoppedWeights.dat" as a stop
// keeps them, its console and error log as an unlimited run's after sweep
// N, and exit status 4. A run that converges at sweep N or before ends as
// it always has. Every file is checked byte for byte against an independent
// plain computation run to that sweep.

#include <gtest/gtest.h>
#include <signal.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "fault_injection.h"
#include "program_run.h"
#include "quendar_reference_training.h"
#include "quendar_run_expectations.h"
#include "record_text.h"
#include "scratch_dir.h"
#include "team_shapes.h"

namespace {

using namespace train_test;
using test_support::hidden_files;
using test_support::Options;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::records;
using test_support::Result;
using test_support::ScratchDir;
using test_support::SmallFileSystem;

const std::string earlier_stopped_weights = "  0.2500000    \r\nan earlier file\r\n";
const std::string earlier_final_weights = "  0.5000000    \r\nnot a weight file at all\n";

// The exit status of a run that the limit ended.
constexpr int limit_status = 4;

std::string limit_line(int patterns, int iteration) {
  return "Quendar: weights after pattern " + std::to_string(patterns) + " of iteration " + std::to_string(iteration) +
         " written to StoppedWeights.dat\n";
}

// Inputs in [0, 1), targets in [0.1, 0.9].
Problem random_problem(int patterns, int inputs, int hidden, int outputs, std::uint32_t seed, double eta = 0.5,
                       double alpha = 0.9) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), target(0.1f, 0.9f);
  std::vector<std::vector<float>> x(static_cast<std::size_t>(patterns)), t(static_cast<std::size_t>(patterns));
  for (std::size_t p = 0; p < x.size(); ++p) {
    for (int i = 0; i < inputs; ++i) x[p].push_back(unit(random));
    for (int j = 0; j < outputs; ++j) t[p].push_back(target(random));
  }
  return make_problem(inputs, hidden, outputs, x, t, eta, alpha);
}

// A network small enough for one thread, and one with the fewest inputs
// whose patterns are split among a team of threads wherever there are two
// CPUs or more; each reaches a sumerror below every earlier one at the
// sweeps where the table below has it converge.
const Problem alone_problem = random_problem(6, 3, 5, 2, 19);
const Problem team_problem = random_problem(3, smallest_team_shape(192, 8).inputs, 192, 8, 20, 0.05, 0.5);

struct LimitCase {
  const char* name;
  bool team;
  // The sweep whose sumerror is the Error Tolerance, so that the run
  // converges there; 0 for a tolerance of -1, which no run reaches.
  int converge_at;
  const char* setting;  // QV_SWEEP_LIMIT
  int limit;            // its value
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

// Everything the run must leave, from the plain computation.
struct Expected {
  RunSetup setup;
  int exit_status = 0;
  std::string errors, console, report, error_log, final_weights, stopped_weights;
};

Expected expected_run(const Problem& problem, const LimitCase& c) {
  const bool limited = c.converge_at == 0 || c.limit < c.converge_at;
  const int sweeps = limited ? c.limit : c.converge_at;
  ReferenceTraining reference(problem);
  reference.draw_initial_weights();
  const std::string initial_blocks = weight_blocks(reference);
  std::vector<double> sumerror{0.0};
  for (int n = 1; n <= sweeps; ++n) sumerror.push_back(reference.sweep());
  const double tolerance = c.converge_at > 0 ? sumerror[static_cast<std::size_t>(c.converge_at)] : -1.0;
  for (int n = 1; n < sweeps; ++n)
    if (!(sumerror[static_cast<std::size_t>(n)] > tolerance))
      ADD_FAILURE() << "the problem converges before sweep " << c.converge_at << ", at " << n;

  Expected e;
  e.setup = setup_for(problem, tolerance);
  e.console = console_until_question(e.setup);
  // A progress report at the last sweep too, where the run ends by the limit.
  const int last_report = limited ? sweeps : sweeps - 1;
  for (int n = 25000; n <= last_report; n += 25000)
    e.console += progress_report(n, sumerror[static_cast<std::size_t>(n)], tolerance);
  for (int n = 101; n <= sweeps; n += 101) e.error_log += error_log_record(n, sumerror[static_cast<std::size_t>(n)]);
  e.report = records({" Initial weights are"}) + initial_blocks + records({" Final weights are"});
  if (limited) {
    e.exit_status = limit_status;
    e.errors = limit_line(problem.patterns(), sweeps);
    e.final_weights = earlier_final_weights;
    e.stopped_weights = weight_file(reference);
  } else {
    e.console += completion_banner(e.setup);
    e.error_log += error_log_record(sweeps, tolerance);
    e.report += weight_blocks(reference) + target_table(problem, reference) + run_summary(e.setup, sweeps);
    e.final_weights = weight_file(reference);
    e.stopped_weights = earlier_stopped_weights;
  }
  return e;
}

// The run's files in a new directory, with an earlier weight file and an
// earlier "StoppedWeights.dat".
void prepare(const ScratchDir& dir, const Problem& problem, const RunSetup& setup) {
  dir.write("Quendar.Par", parameter_file(setup));
  dir.write(setup.pattern_file, pattern_file(problem));
  dir.write("FinalWeights.dat", earlier_final_weights);
  dir.write("StoppedWeights.dat", earlier_stopped_weights);
}

Result limited_run(const ScratchDir& dir, const std::string& setting) {
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  options.environment = {"QV_SWEEP_LIMIT=" + setting};
  return ProgramRun(QUENDAR_PATH, {}, options).finish();
}

class SweepLimit : public testing::TestWithParam<LimitCase> {};

TEST_P(SweepLimit, EndsAfterThatSweepUnlessConverged) {
  const LimitCase& c = GetParam();
  const Problem& problem = c.team ? team_problem : alone_problem;
  if (c.team)
    if (const auto why = why_no_team({problem.inputs, problem.hidden, problem.outputs}))
      GTEST_SKIP() << "no team of threads: " << *why;
  const Expected e = expected_run(problem, c);
  ScratchDir dir;
  prepare(dir, problem, e.setup);
  const Result run = limited_run(dir, c.setting);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, e.exit_status);
  EXPECT_EQ(run.errors, e.errors);
  EXPECT_EQ(run.output, e.console);
  EXPECT_TRUE(dir.read("StoppedWeights.dat") == e.stopped_weights) << "not the weights after the last sweep";
  EXPECT_EQ(dir.read("error.dat"), e.error_log);
  EXPECT_EQ(dir.read(e.setup.report_file), e.report);
  EXPECT_TRUE(dir.read("FinalWeights.dat") == e.final_weights);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Runs, SweepLimit,
                         testing::Values(LimitCase{"AtTheFirstSweep", false, 0, "1", 1},
                                         LimitCase{"WithLeadingZeros", false, 0, "0007", 7},
                                         LimitCase{"AtAnErrorLogRecord", false, 0, "202", 202},
                                         LimitCase{"AtAProgressReport", false, 0, "25000", 25000},
                                         LimitCase{"BeforeConvergence", false, 250, "249", 249},
                                         LimitCase{"AtConvergence", false, 250, "250", 250},
                                         LimitCase{"AfterConvergence", false, 250, "251", 251},
                                         LimitCase{"TheLargestLimit", false, 250, "2147483647", 2147483647},
                                         LimitCase{"TeamAtAnErrorLogRecord", true, 0, "101", 101},
                                         LimitCase{"TeamBeforeConvergence", true, 120, "119", 119},
                                         LimitCase{"TeamAtConvergence", true, 120, "120", 120},
                                         LimitCase{"TeamAfterConvergence", true, 120, "121", 121}),
                         [](const testing::TestParamInfo<LimitCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// No patterns: pattern 0 of the last sweep, a sumerror of 0 that a
// tolerance below 0 never reaches, and the line in the file FORT0 names.
TEST(SweepLimitEdges, ZeroPatternsLineGoesToFort0) {
  const Problem none = make_problem(2, 3, 2, {}, {}, 0.5, 0.9);
  const RunSetup setup = setup_for(none, -1.0);
  ScratchDir dir;
  prepare(dir, none, setup);
  dir.write("reports.txt", "earlier\n");
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  options.environment = {"QV_SWEEP_LIMIT=303", "FORT0=reports.txt"};
  const Result run = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(run.exit_status, limit_status);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(dir.read("reports.txt"), "earlier\n" + limit_line(0, 303));
  ReferenceTraining initial(none);
  initial.draw_initial_weights();
  EXPECT_EQ(dir.read("StoppedWeights.dat"), weight_file(initial));
  EXPECT_EQ(dir.read("error.dat"),
            error_log_record(101, 0.0) + error_log_record(202, 0.0) + error_log_record(303, 0.0));
}

// A sumerror that is not a number counts as converged: a run that diverges
// at the limit's sweep ends as a diverged run always has.
TEST(SweepLimitEdges, DivergenceAtTheLimitIsStatus3) {
  // Eta 1e38: the first weight changes overflow, and the second pattern's
  // net inputs are then not numbers.
  const Problem diverging = make_problem(2, 2, 1, {{1.0f, -1.0f}, {-1.0f, 1.0f}}, {{1.0f}, {0.0f}}, 1e38, 0.5);
  ReferenceTraining reference(diverging);
  reference.draw_initial_weights();
  ASSERT_TRUE(std::isnan(reference.sweep())) << "the problem does not diverge in its first sweep";
  const RunSetup setup = setup_for(diverging, 0.01);
  ScratchDir dir;
  prepare(dir, diverging, setup);
  const Result run = limited_run(dir, "1");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.errors, "forrtl: error (3): training diverged: sumerror is not a number\n");
  EXPECT_EQ(dir.read("FinalWeights.dat"), earlier_final_weights);
  EXPECT_EQ(dir.read("StoppedWeights.dat"), earlier_stopped_weights);
}

// An interrupt before the limit's sweep is the stop it always is: its line,
// the interrupt's report and 128 plus the signal.
TEST(SweepLimitEdges, InterruptBeforeTheLimitIsAStop) {
  const RunSetup setup = setup_for(alone_problem, -1.0);
  ScratchDir dir;
  prepare(dir, alone_problem, setup);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  options.environment = {"QV_SWEEP_LIMIT=2000000000"};
  ProgramRun quendar(QUENDAR_PATH, {}, options);
  if (quendar.wait_for_file(dir.file("error.dat"), reference_list_integer(101))) quendar.signal(SIGTERM);
  const Result run = quendar.finish();
  EXPECT_EQ(run.exit_status, 128 + SIGTERM);
  const std::string report = "forrtl: error (200): program aborting due to unknown event\n";
  ASSERT_TRUE(is_interrupt_report(run.errors, report)) << run.errors;
  int completed = -1, iteration = -1;
  ASSERT_EQ(
      std::sscanf(run.errors.c_str(), "Quendar: weights after pattern %d of iteration %d", &completed, &iteration), 2)
      << run.errors;
  ReferenceTraining reference(alone_problem);
  reference.draw_initial_weights();
  for (int n = 1; n < iteration; ++n) reference.sweep();
  reference.sweep(completed);
  EXPECT_TRUE(dir.read("StoppedWeights.dat") == weight_file(reference))
      << "not the weights after pattern " << completed << " of iteration " << iteration;
}

// Weights that do not fit the disk: the write fails as any failing
// statement does, with its report and number, never with the limit's
// status, and nothing is left behind.
TEST(SweepLimitEdges, AWriteThatFailsEndsWithItsError) {
  // About 320 kB of weights for a file system of 256 kB that holds nothing
  // else: the run's other files lie elsewhere, behind links.
  const Problem wide = random_problem(1, 100, 200, 1, 22);
  const RunSetup setup = setup_for(wide, -1.0);
  ScratchDir source;
  prepare(source, wide, setup);
  SmallFileSystem fs(256 * 1024);
  if (!fs.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  std::filesystem::copy_file(source.file("Quendar.Par"), fs.file("Quendar.Par"));
  for (const char* name : {"train.pat", "train.rep", "error.dat", "FinalWeights.dat"}) {
    if (!source.exists(name)) source.write(name, "");
    std::filesystem::create_symlink(source.file(name), fs.file(name));
  }
  std::ofstream(fs.file("StoppedWeights.dat"), std::ios::binary) << earlier_stopped_weights;
  Options options(fs.path());
  options.input = "Quendar.Par\n1\n";
  options.environment = {"QV_SWEEP_LIMIT=2"};
  const Result run = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(run.errors, test_support::severe_report(
                            ENOSPC, 38, "error during write, unit 9, file " + fs.file("StoppedWeights.dat")));
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(read_file(fs.file("StoppedWeights.dat")), earlier_stopped_weights);
  EXPECT_EQ(read_file(source.file("FinalWeights.dat")), earlier_final_weights);
  EXPECT_EQ(hidden_files(fs.path()), std::vector<std::string>{});
}

// A value the setting does not take is named in one line and ignored: the
// run converges where it always does. Values too large for 32 or 64 bits
// must not wrap into a limit.
struct IgnoredCase {
  const char* name;
  const char* value;
  const char* shown;  // as the line shows it: 20 characters at most, control characters as '?'
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.name; }

// The run of the table above that converges at sweep 250, with no limit.
const LimitCase unlimited{"Unlimited", false, 250, "", std::numeric_limits<int>::max()};

class SweepLimitIgnored : public testing::TestWithParam<IgnoredCase> {};

TEST_P(SweepLimitIgnored, IsNamedAndNoLimit) {
  const IgnoredCase& c = GetParam();
  const Expected e = expected_run(alone_problem, unlimited);
  ScratchDir dir;
  prepare(dir, alone_problem, e.setup);
  const Result run = limited_run(dir, c.value);
  EXPECT_EQ(run.errors, std::string("Quendar: QV_SWEEP_LIMIT='") + c.shown + "' ignored\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, e.console);
  EXPECT_EQ(dir.read("error.dat"), e.error_log);
  EXPECT_TRUE(dir.read("FinalWeights.dat") == e.final_weights);
  EXPECT_EQ(dir.read("StoppedWeights.dat"), earlier_stopped_weights);
}

INSTANTIATE_TEST_SUITE_P(
    Values, SweepLimitIgnored,
    testing::Values(IgnoredCase{"Zero", "0", "0"}, IgnoredCase{"Zeros", "000", "000"},
                    IgnoredCase{"OneAboveTheLargest", "2147483648", "2147483648"},
                    IgnoredCase{"OneAbove32Bits", "4294967297", "4294967297"},
                    IgnoredCase{"OneAbove64Bits", "18446744073709551617", "18446744073709551617"},
                    IgnoredCase{"TooLongToShow", "123456789012345678901234", "12345678901234567890"},
                    IgnoredCase{"Negative", "-5", "-5"}, IgnoredCase{"Plus", "+5", "+5"},
                    IgnoredCase{"LeadingBlank", " 5", " 5"}, IgnoredCase{"TrailingBlank", "5 ", "5 "},
                    IgnoredCase{"Exponent", "1e3", "1e3"}, IgnoredCase{"Hexadecimal", "0x10", "0x10"},
                    IgnoredCase{"Word", "five", "five"}, IgnoredCase{"LineEnd", "5\n", "5?"}),
    [](const testing::TestParamInfo<IgnoredCase>& case_info) { return std::string(case_info.param.name); });

// Unset and empty are no limit, and add no byte anywhere.
TEST(SweepLimitIgnored, EmptyIsNoLimitAndNoLine) {
  const Expected e = expected_run(alone_problem, unlimited);
  ScratchDir dir;
  prepare(dir, alone_problem, e.setup);
  const Result run = limited_run(dir, "");
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.output, e.console);
  EXPECT_EQ(dir.read("error.dat"), e.error_log);
  EXPECT_TRUE(dir.read("FinalWeights.dat") == e.final_weights);
}

}  // namespace
