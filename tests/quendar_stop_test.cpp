// A training run stopped by an interrupt keeps the weights it has reached
// in "StoppedWeights.dat": written whole and renamed over the name, with
// the line that says so before the interrupt's report. The file is checked
// byte for byte against an independent plain computation run to the
// pattern and iteration the line names. Everything else ends as an
// interrupted run always has.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fault_injection.h"
#include "program_run.h"
#include "quendar_reference_training.h"
#include "quendar_run_expectations.h"
#include "record_io/interrupt_signals.h"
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
using test_support::run_program;
using test_support::ScratchDir;
using test_support::SmallFileSystem;

const std::string earlier_stopped_weights = "  0.2500000    \r\nan earlier file\r\n";
const std::string earlier_final_weights = "  0.5000000    \r\nnot a weight file at all\n";

std::string interrupt_report(int signal_number) {
  return "forrtl: error (200): program aborting due to " + std::string(record_io::interrupt_event(signal_number)) +
         " event\n";
}

// Inputs in [0, 1), targets in [0.1, 0.9].
Problem random_problem(int patterns, int inputs, int hidden, int outputs, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), target(0.1f, 0.9f);
  std::vector<std::vector<float>> x(static_cast<std::size_t>(patterns)), t(static_cast<std::size_t>(patterns));
  for (std::size_t p = 0; p < x.size(); ++p) {
    for (int i = 0; i < inputs; ++i) x[p].push_back(unit(random));
    for (int j = 0; j < outputs; ++j) t[p].push_back(target(random));
  }
  return make_problem(inputs, hidden, outputs, x, t, 0.5, 0.9);
}

// A network small enough for one thread, and one with the fewest inputs
// whose patterns are split among a team of threads wherever there are two
// CPUs or more.
const Problem alone_problem = random_problem(6, 3, 5, 2, 19);
const Problem team_problem = random_problem(2, smallest_team_shape(192, 8).inputs, 192, 8, 20);

// Parameter and pattern files of a run that never converges (a negative
// tolerance), an earlier weight file it must leave alone, and an earlier
// "StoppedWeights.dat" it replaces.
RunSetup prepare(const ScratchDir& dir, const Problem& problem) {
  RunSetup setup = setup_for(problem, -1.0);
  dir.write("Quendar.Par", parameter_file(setup));
  dir.write(setup.pattern_file, pattern_file(problem));
  dir.write("FinalWeights.dat", earlier_final_weights);
  dir.write("StoppedWeights.dat", earlier_stopped_weights);
  return setup;
}

// Starts a run with random weights; `signal_number` goes to it once
// "error.dat" holds the record of iteration `after_record`.
Result stopped_run(const ScratchDir& dir, int signal_number, int after_record = 101, Options options = Options()) {
  options.directory = dir.path();
  options.input = "Quendar.Par\n1\n";
  ProgramRun run(QUENDAR_PATH, {}, options);
  if (run.wait_for_file(dir.file("error.dat"), reference_list_integer(after_record))) run.signal(signal_number);
  return run.finish();
}

// The pattern and iteration of the line that says where the run stopped;
// false when the errors do not begin with that line.
bool stop_point(const std::string& errors, int& patterns_completed, int& iteration) {
  static const std::regex line(
      "Quendar: weights after pattern ([0-9]+) of iteration ([0-9]+) written to StoppedWeights\\.dat\n");
  std::smatch found;
  std::string first = errors.substr(0, errors.find('\n') + 1);
  if (!std::regex_match(first, found, line)) return false;
  patterns_completed = std::stoi(found[1]);
  iteration = std::stoi(found[2]);
  return true;
}

// What the plain computation gives for a run stopped after
// `patterns_completed` patterns of iteration `iteration`: the weight file
// of the weights reached and the error log of the sweeps before.
struct Reached {
  std::string weights, error_log;
  ReferenceTraining training;
};

Reached reached(const Problem& problem, int patterns_completed, int iteration) {
  Reached r{{}, {}, ReferenceTraining(problem)};
  r.training.draw_initial_weights();
  for (int n = 1; n < iteration; ++n) {
    double sumerror = r.training.sweep();
    if (n % 101 == 0) r.error_log += error_log_record(n, sumerror);
  }
  r.training.sweep(patterns_completed);
  r.weights = weight_file(r.training);
  return r;
}

// The report file of a run that never left training: the initial blocks
// and the text the final ones would follow.
std::string report_before_training(const Problem& problem) {
  ReferenceTraining initial(problem);
  initial.draw_initial_weights();
  return records({" Initial weights are"}) + weight_blocks(initial) + records({" Final weights are"});
}

struct SignalCase {
  std::string name;
  int signal_number;
  bool team;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

// Every signal that stops a run, on one thread and on a team.
std::vector<SignalCase> every_stop_signal() {
  std::vector<SignalCase> cases;
  for (bool team : {false, true})
    for (const record_io::InterruptSignal& s : record_io::interrupt_signals)
      cases.push_back({std::string(s.name) + (team ? "Team" : "Alone"), s.number, team});
  return cases;
}

class QuendarStop : public testing::TestWithParam<SignalCase> {};

TEST_P(QuendarStop, KeepsTheWeightsReachedInStoppedWeights) {
  const SignalCase& c = GetParam();
  const Problem& problem = c.team ? team_problem : alone_problem;
  if (c.team)
    if (const auto why = why_no_team({problem.inputs, problem.hidden, problem.outputs}))
      GTEST_SKIP() << "no team of threads: " << *why;
  ScratchDir dir;
  RunSetup setup = prepare(dir, problem);
  Result run = stopped_run(dir, c.signal_number);

  int completed = -1, iteration = -1;
  ASSERT_TRUE(stop_point(run.errors, completed, iteration)) << run.errors;
  EXPECT_EQ(run.errors.substr(run.errors.find('\n') + 1), interrupt_report(c.signal_number));
  EXPECT_EQ(run.exit_status, 128 + c.signal_number);
  EXPECT_EQ(run.signal, 0);
  ASSERT_GE(iteration, 101);
  ASSERT_LE(completed, problem.patterns());
  Reached expected = reached(problem, completed, iteration);
  EXPECT_TRUE(dir.read("StoppedWeights.dat") == expected.weights)
      << "not the weights after pattern " << completed << " of iteration " << iteration;
  // Everything else as an interrupted run leaves it: no error-log record
  // for the stop, the report before training, the weight file untouched.
  EXPECT_EQ(dir.read("error.dat"), expected.error_log);
  EXPECT_EQ(dir.read(setup.report_file), report_before_training(problem));
  EXPECT_EQ(dir.read("FinalWeights.dat"), earlier_final_weights);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, QuendarStop, testing::ValuesIn(every_stop_signal()),
                         [](const testing::TestParamInfo<SignalCase>& case_info) { return case_info.param.name; });

// The values of a weight file as a plain reader takes them, in row order.
ReferenceTraining read_back(const Problem& problem, const std::string& text) {
  std::istringstream in(text);
  std::vector<float> values;
  for (std::string word; in >> word;) values.push_back(std::strtof(word.c_str(), nullptr));
  ReferenceTraining r(problem);
  std::size_t n = 0;
  auto next = [&] { return n < values.size() ? values[n++] : -99.0f; };
  for (int k = 0; k < problem.hidden; ++k)
    for (int i = 0; i < problem.inputs; ++i) r.w[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] = next();
  for (int j = 0; j < problem.outputs; ++j)
    for (int k = 0; k < problem.hidden; ++k) r.v[static_cast<std::size_t>(k)][static_cast<std::size_t>(j)] = next();
  for (float& u : r.u1) u = next();
  for (float& u : r.u2) u = next();
  EXPECT_EQ(n, values.size()) << "a weight file of another shape";
  return r;
}

// Renamed to "FinalWeights.dat" and answered with 2, the stopped weights
// start a new run: zero previous changes, pattern 1 of iteration 1.
TEST(QuendarStop, ContinuedRunStartsFromTheStoppedWeights) {
  ScratchDir dir;
  prepare(dir, alone_problem);
  Result first = stopped_run(dir, SIGTERM);
  int completed = -1, iteration = -1;
  ASSERT_TRUE(stop_point(first.errors, completed, iteration)) << first.errors;
  const std::string stopped = dir.read("StoppedWeights.dat");
  std::filesystem::rename(dir.file("StoppedWeights.dat"), dir.file("FinalWeights.dat"));

  // The tolerance is the least sumerror of the plain computation's first
  // 60 sweeps: the run must converge at the first sweep that reaches it.
  ReferenceTraining continued = read_back(alone_problem, stopped);
  const std::string initial_blocks = weight_blocks(continued);
  std::vector<double> sumerror;
  {
    ReferenceTraining trial = continued;
    for (int n = 1; n <= 60; ++n) sumerror.push_back(trial.sweep());
  }
  const auto least = std::min_element(sumerror.begin(), sumerror.end());
  const int converge_at = static_cast<int>(least - sumerror.begin()) + 1;
  for (int n = 1; n <= converge_at; ++n) continued.sweep();
  RunSetup setup = setup_for(alone_problem, *least);
  dir.write("Quendar.Par", parameter_file(setup));

  Result second = run_program(dir, QUENDAR_PATH, "Quendar.Par\n2\n");
  EXPECT_EQ(second.errors, "");
  EXPECT_EQ(second.exit_status, 0);
  EXPECT_EQ(dir.read("FinalWeights.dat"), weight_file(continued));
  std::string log;
  for (int n = 101; n <= converge_at; n += 101) log += error_log_record(n, sumerror[static_cast<std::size_t>(n - 1)]);
  EXPECT_EQ(dir.read("error.dat"), log + error_log_record(converge_at, *least));
  const std::string report = dir.read(setup.report_file);
  EXPECT_EQ(report.substr(0, records({" Initial Weights are"}).size() + initial_blocks.size()),
            records({" Initial Weights are"}) + initial_blocks);
  // A converged run leaves no stopped weights.
  EXPECT_FALSE(dir.exists("StoppedWeights.dat"));
}

// No patterns: every sweep is a boundary, sumerror stays 0, and the weights
// are the initial ones. The line goes where the reports go (FORT0).
TEST(QuendarStop, ZeroPatternsStopAtASweepBoundary) {
  const Problem none = make_problem(2, 3, 2, {}, {}, 0.5, 0.9);
  ScratchDir dir;
  prepare(dir, none);
  Options options;
  options.environment = {"FORT0=reports.txt"};
  Result run = stopped_run(dir, SIGINT, 202, options);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.exit_status, 130);
  const std::string reports = dir.read("reports.txt");
  int completed = -1, iteration = -1;
  ASSERT_TRUE(stop_point(reports, completed, iteration)) << reports;
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(reports.substr(reports.find('\n') + 1), interrupt_report(SIGINT));
  ReferenceTraining initial(none);
  initial.draw_initial_weights();
  EXPECT_EQ(dir.read("StoppedWeights.dat"), weight_file(initial));
  std::string log;
  for (int n = 101; n < iteration; n += 101) log += error_log_record(n, 0.0);
  EXPECT_EQ(dir.read("error.dat"), log);
}

// A large network, whose weight file takes a while to write: a second
// interrupt during the write ends the run as an interrupt always has, with
// no hidden file left and the earlier file whole. The same signal from the
// same process again, as timeout(1) sends it twice, is the same interrupt,
// and the write goes on to the end.
struct AgainCase {
  const char* name;
  int again;
  bool written;
};

void PrintTo(const AgainCase& c, std::ostream* out) { *out << c.name; }

class QuendarStopAgain : public testing::TestWithParam<AgainCase> {};

TEST_P(QuendarStopAgain, DuringTheWrite) {
  const AgainCase& c = GetParam();
#if defined(__SANITIZE_ADDRESS__)
  const Problem large = random_problem(1, 300, 500, 1, 21);
#else
  const Problem large = random_problem(1, 800, 1000, 1, 21);
#endif
  ScratchDir dir;
  prepare(dir, large);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  ProgramRun run(QUENDAR_PATH, {}, options);
  ASSERT_TRUE(run.wait_for_file(dir.file("error.dat"), reference_list_integer(101)));
  run.signal(SIGTERM);
  // The interrupt again as soon as the new file is there.
  const auto limit = std::chrono::steady_clock::now() + test_support::hang_limit;
  while (hidden_files(dir.path()).empty() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  run.signal(c.again);
  Result result = run.finish();
  EXPECT_EQ(result.exit_status, 128 + SIGTERM);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(dir.read("FinalWeights.dat"), earlier_final_weights);
  if (c.written) {
    int completed = -1, iteration = -1;
    ASSERT_TRUE(stop_point(result.errors, completed, iteration)) << result.errors;
    EXPECT_EQ(result.errors.substr(result.errors.find('\n') + 1), interrupt_report(SIGTERM));
    EXPECT_EQ(dir.read("StoppedWeights.dat"), weight_file(reached(large, completed, iteration).training));
  } else {
    ASSERT_EQ(result.errors.find("written to"), std::string::npos) << "the write ended before the second interrupt";
    EXPECT_EQ(result.errors, interrupt_report(SIGTERM));
    EXPECT_EQ(dir.read("StoppedWeights.dat"), earlier_stopped_weights);
  }
}

INSTANTIATE_TEST_SUITE_P(Interrupts, QuendarStopAgain,
                         testing::Values(AgainCase{"SecondSignalEndsTheRunAsBefore", SIGINT, false},
                                         AgainCase{"SameSignalAgainIsTheSameInterrupt", SIGTERM, true}),
                         [](const testing::TestParamInfo<AgainCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

// A stopped run whose file cannot be written says why, in the system's
// words, and leaves nothing behind: no hidden file, the earlier file whole.
void expect_not_written(const Result& run, const std::string& directory, int system_error) {
  EXPECT_EQ(run.errors, std::string("Quendar: StoppedWeights.dat not written: ") + std::strerror(system_error) + "\n" +
                            interrupt_report(SIGINT));
  EXPECT_EQ(run.exit_status, 130);
  EXPECT_EQ(read_file(directory + "/StoppedWeights.dat"), earlier_stopped_weights);
  EXPECT_EQ(hidden_files(directory), std::vector<std::string>{});
}

TEST(QuendarStopFails, InADirectoryThatTakesNoNewFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the files to the user nobody";
  ScratchDir dir;
  prepare(dir, alone_problem);
  // The user nobody may write the run's files but create none beside them.
  for (const char* name : {"FinalWeights.dat", "error.dat", "train.rep"}) {
    dir.write(name, name == std::string("FinalWeights.dat") ? earlier_final_weights : "");
    ::chmod(dir.file(name).c_str(), 0666);
  }
  ::chmod(dir.path().c_str(), 0755);
  Options options;
  options.unprivileged = true;
  Result run = stopped_run(dir, SIGINT, 101, options);
  if (run.exit_status == test_support::cannot_drop_privileges) GTEST_SKIP() << "cannot become the user nobody";
  if (run.exit_status == 126 || run.exit_status == 127)
    GTEST_SKIP() << "the user nobody cannot reach the program or the directory (a private build tree)";
  expect_not_written(run, dir.path(), EACCES);
}

// A directory marked append-only takes a new name but gives up none: the
// stopped weights take a free name, never by way of a hidden one, and where
// an earlier file has the name nothing of them is left.
TEST(QuendarStop, InAnAppendOnlyDirectoryTakeAFreeName) {
  ScratchDir dir;
  prepare(dir, alone_problem);
  std::filesystem::remove(dir.file("StoppedWeights.dat"));
  Result run;
  {
    test_support::AppendOnlyDirectory append_only(dir.path());
    if (!append_only.marked())
      GTEST_SKIP() << "marking a directory append-only needs root and a file system that keeps the mark";
    run = stopped_run(dir, SIGINT);
  }
  int completed = -1, iteration = -1;
  ASSERT_TRUE(stop_point(run.errors, completed, iteration)) << run.errors;
  EXPECT_EQ(run.exit_status, 130);
  EXPECT_TRUE(dir.read("StoppedWeights.dat") == reached(alone_problem, completed, iteration).weights)
      << "not the weights after pattern " << completed << " of iteration " << iteration;
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(QuendarStopFails, InAnAppendOnlyDirectoryOverAnEarlierFile) {
  ScratchDir dir;
  prepare(dir, alone_problem);
  dir.write("StoppedWeights.dat", earlier_stopped_weights);
  Result run;
  {
    test_support::AppendOnlyDirectory append_only(dir.path());
    if (!append_only.marked())
      GTEST_SKIP() << "marking a directory append-only needs root and a file system that keeps the mark";
    run = stopped_run(dir, SIGINT);
  }
  expect_not_written(run, dir.path(), EPERM);
}

TEST(QuendarStopFails, OnAFullFileSystem) {
  // About 320 kB of weights for a file system of 256 kB that holds nothing
  // else: the run's other files lie elsewhere, behind links.
  const Problem wide = random_problem(1, 100, 200, 1, 22);
  ScratchDir source;
  prepare(source, wide);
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
  ProgramRun run(QUENDAR_PATH, {}, options);
  if (run.wait_for_file(source.file("error.dat"), reference_list_integer(101))) run.signal(SIGINT);
  expect_not_written(run.finish(), fs.path(), ENOSPC);
}

// Outside the training loop an interrupt ends the run at once, as always:
// at the RANDOMIZE question, and in a run that converges. A converged run
// never creates "StoppedWeights.dat" and leaves an earlier one alone.
TEST(QuendarStopOutsideTraining, AtTheRandomizeQuestionEndsTheRunAtOnce) {
  ScratchDir dir;
  prepare(dir, alone_problem);
  std::filesystem::remove(dir.file("StoppedWeights.dat"));
  Options options(dir.path());
  options.input = "Quendar.Par\n";
  options.keep_input_open = true;
  ProgramRun run(QUENDAR_PATH, {}, options);
  ASSERT_TRUE(run.wait_for_output("then Enter any number other than 1 (one), say 2"));
  run.signal(SIGINT);
  Result result = run.finish(/*keep_input=*/true);
  EXPECT_EQ(result.errors, interrupt_report(SIGINT));
  EXPECT_EQ(result.exit_status, 130);
  EXPECT_FALSE(dir.exists("StoppedWeights.dat"));
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

TEST(QuendarStopOutsideTraining, ConvergedRunLeavesStoppedWeightsAlone) {
  for (bool earlier : {false, true}) {
    ScratchDir dir;
    for (const char* name : {"Quendar.Par", "LogicGates.Pat"})
      std::filesystem::copy_file(std::string(EXAMPLES_DIR) + "/" + name, dir.file(name));
    if (earlier) dir.write("StoppedWeights.dat", earlier_stopped_weights);
    Result run = run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    if (earlier)
      EXPECT_EQ(dir.read("StoppedWeights.dat"), earlier_stopped_weights);
    else
      EXPECT_FALSE(dir.exists("StoppedWeights.dat"));
  }
}

// A run blocked where no stop can be taken, in a write to an error log
// that is a FIFO nobody reads: one interrupt ends it as before once the
// grace period of 5 s has passed, and a second one ends it at once. The
// same signal from the same process again at once is the same interrupt;
// a second later, it is a second one.
struct BlockedCase {
  const char* name;
  int second_signal;  // 0: none
  std::chrono::milliseconds second_after;
  bool waits_for_the_grace_period;
};

void PrintTo(const BlockedCase& c, std::ostream* out) { *out << c.name; }

class QuendarStopBlocked : public testing::TestWithParam<BlockedCase> {};

TEST_P(QuendarStopBlocked, EndsTheRunAsBeforeWithNoFile) {
  ScratchDir dir;
  RunSetup setup = prepare(dir, alone_problem);
  ASSERT_EQ(::mkfifo(dir.file("error.dat").c_str(), 0644), 0);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  ProgramRun run(QUENDAR_PATH, {}, options);
  ASSERT_TRUE(run.wait_for_file(dir.file(setup.report_file), " Final weights are\r\n"));
  // Iteration 101 comes within moments; its record then waits for a reader.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto signalled = std::chrono::steady_clock::now();
  run.signal(SIGINT);
  const BlockedCase& c = GetParam();
  if (c.second_signal != 0) {
    std::this_thread::sleep_for(c.second_after);
    run.signal(c.second_signal);
  }
  Result result = run.finish();
  const auto waited = std::chrono::steady_clock::now() - signalled;
  EXPECT_EQ(result.errors, interrupt_report(SIGINT));
  EXPECT_EQ(result.exit_status, 130);
  if (c.waits_for_the_grace_period)
    EXPECT_GE(waited, std::chrono::milliseconds(4900)) << "ended before the grace period";
  else
    EXPECT_LT(waited, std::chrono::milliseconds(4500)) << "waited for the grace period";
  EXPECT_EQ(dir.read("StoppedWeights.dat"), earlier_stopped_weights);
  EXPECT_EQ(hidden_files(dir.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, QuendarStopBlocked,
    testing::Values(BlockedCase{"OneWaitsForTheGracePeriod", 0, {}, true},
                    BlockedCase{"SecondEndsAtOnce", SIGTERM, {}, false},
                    BlockedCase{"SameAgainSoonIsOne", SIGINT, std::chrono::milliseconds(50), true},
                    BlockedCase{"SameASecondLaterEndsAtOnce", SIGINT, std::chrono::milliseconds(1200), false}),
    [](const testing::TestParamInfo<BlockedCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace
