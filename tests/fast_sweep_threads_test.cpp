// The fast sweep's threads: a run large enough to be split among threads
// writes exactly the files of the independent reference; an interrupt while
// the workers run is reported like any other; and a worker that cannot be
// started leaves fewer threads with the same bits.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "quendar_reference_training.h"
#include "quendar_run_expectations.h"
#include "scratch_dir.h"
#include "team_shapes.h"
#include "train/fast_sweep/fast_sweep.h"
#include "train/training_loop.h"
#include "train/training_settings.h"
#include "train/training_stores.h"
#include "training_stores_of.h"

namespace {

using test_support::Options;
using test_support::ProgramRun;
using test_support::Result;
using test_support::ScratchDir;
using train_test::Problem;
using train_test::ReferenceTraining;

// 256 hidden neurons and 8 outputs, with the fewest inputs that split each
// pattern among a team (of up to 16 threads) wherever there are two CPUs.
Problem wide_problem(double eta = 0.5, double alpha = 0.9) {
  const network::NetworkShape shape = train_test::smallest_team_shape(256, 8);
  std::mt19937 random(4242);
  std::uniform_real_distribution<float> input(0.0f, 1.0f), target(0.1f, 0.9f);
  std::vector<std::vector<float>> x(2, std::vector<float>(static_cast<std::size_t>(shape.inputs))),
      t(2, std::vector<float>(static_cast<std::size_t>(shape.outputs)));
  for (auto& row : x)
    for (float& value : row) value = input(random);
  for (auto& row : t)
    for (float& value : row) value = target(random);
  return train_test::make_problem(shape.inputs, shape.hidden, shape.outputs, x, t, eta, alpha);
}

// What a run of a problem must write: its parameter file, and the console,
// weight file, error log and report of the independent reference, for a
// tolerance that is the lowest sumerror of the first `sweeps` sweeps, so
// that the run stops at the sweep that reaches it.
struct ExpectedRun {
  train_test::RunSetup setup;
  int iterations = 0;
  std::string console, weights, error_log, report;
};

ExpectedRun expected_run(const Problem& problem, int sweeps = 4) {
  ReferenceTraining probe(problem);
  probe.draw_initial_weights();
  int iterations = 1;
  double tolerance = probe.sweep();
  for (int n = 2; n <= sweeps; ++n) {
    double sumerror = probe.sweep();
    if (sumerror < tolerance) {
      tolerance = sumerror;
      iterations = n;
    }
  }
  ReferenceTraining initial(problem);
  initial.draw_initial_weights();
  ReferenceTraining reference(problem);
  reference.draw_initial_weights();
  double sumerror = 0.0;
  for (int n = 1; n <= iterations; ++n) sumerror = reference.sweep();
  ExpectedRun expected;
  expected.setup = train_test::setup_for(problem, tolerance);
  expected.iterations = iterations;
  expected.console = train_test::console_until_question(expected.setup) + train_test::completion_banner(expected.setup);
  expected.weights = train_test::weight_file(reference);
  expected.error_log = train_test::error_log_record(iterations, sumerror);
  expected.report = test_support::records({" Initial weights are"}) + train_test::weight_blocks(initial) +
                    test_support::records({" Final weights are"}) + train_test::weight_blocks(reference) +
                    train_test::target_table(problem, reference) + train_test::run_summary(expected.setup, iterations);
  return expected;
}

// Runs Quendar on the problem with the given environment; expects the
// reference's files and console, and gives what it wrote on its error stream.
std::string expect_the_reference_run(const Problem& problem, const ExpectedRun& expected,
                                     const std::vector<std::string>& environment, const std::string& where) {
  ScratchDir dir;
  dir.write("Quendar.Par", train_test::parameter_file(expected.setup));
  dir.write(expected.setup.pattern_file, train_test::pattern_file(problem));
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  for (const std::string& setting : environment) options.environment.push_back(setting);
  ProgramRun quendar(QUENDAR_PATH, {}, options);
  Result run = quendar.finish();
  EXPECT_EQ(run.exit_status, 0) << where;
  EXPECT_EQ(run.output, expected.console) << where;
  EXPECT_EQ(dir.read("FinalWeights.dat"), expected.weights) << where;
  EXPECT_EQ(dir.read("error.dat"), expected.error_log) << where;
  EXPECT_EQ(dir.read(expected.setup.report_file), expected.report) << where;
  return run.errors;
}

// The team that fits the machine starts on one thread and tries two from
// the fifth sweep on (after a first sweep and three that measure one
// thread) where the machine's other running threads leave it a CPU for
// each: a run of forty sweeps then trains on teams of one and of two at
// least. A small Eta lets sumerror fall in every one of them. (The fixed
// teams of ThreadsSetting below run on every machine with two CPUs.)
TEST(ThreadedRun, WritesTheFilesOfTheReference) {
  Problem problem = wide_problem(0.05, 0.5);
  if (const auto why = train_test::why_no_team({problem.inputs, problem.hidden, problem.outputs}))
    GTEST_SKIP() << "no team of threads: " << *why;
  const ExpectedRun expected = expected_run(problem, 40);
  ASSERT_GE(expected.iterations, 20) << "a run that ends before its team can grow";
  EXPECT_EQ(expect_the_reference_run(problem, expected, {}, "no setting"), "");
}

// QV_THREADS changes no file, console byte or exit status: every value the
// setting takes adds nothing, and any other is named in one line through
// the reports' error stream (or the file FORT0 names) and ignored.
TEST(ThreadsSetting, ChangesNoFileAndNamesOnlyTheValuesItDoesNotTake) {
  Problem problem = wide_problem();
  const ExpectedRun expected = expected_run(problem);
  struct Case {
    const char* value;
    const char* report;  // on the error stream
  };
  const Case cases[] = {
      {"", ""},
      {"0", ""},
      {"00", ""},
      {"1", ""},
      {"2", ""},
      {"3", ""},
      {"16", ""},
      {"1000", ""},
      {"123456789012345678901234567890", ""},
      {"-1", "Quendar: QV_THREADS='-1' ignored\n"},
      {"+2", "Quendar: QV_THREADS='+2' ignored\n"},
      {" 4", "Quendar: QV_THREADS=' 4' ignored\n"},
      {"4 ", "Quendar: QV_THREADS='4 ' ignored\n"},
      {"two", "Quendar: QV_THREADS='two' ignored\n"},
      {"2.0", "Quendar: QV_THREADS='2.0' ignored\n"},
      {"all the cores there are", "Quendar: QV_THREADS='all the cores there ' ignored\n"},
      {"3\n", "Quendar: QV_THREADS='3?' ignored\n"},
  };
  for (const Case& c : cases) {
    const std::string setting = std::string("QV_THREADS=") + c.value;
    EXPECT_EQ(expect_the_reference_run(problem, expected, {setting}, setting), c.report) << setting;
    if (HasFailure()) return;
  }
  // FORT0 takes the line as it takes every report.
  ScratchDir reports;
  const std::string fort0 = "FORT0=" + reports.file("reports.txt");
  EXPECT_EQ(expect_the_reference_run(problem, expected, {"QV_THREADS=many", fort0}, "FORT0"), "");
  EXPECT_EQ(reports.read("reports.txt"), "Quendar: QV_THREADS='many' ignored\n");
  EXPECT_EQ(expect_the_reference_run(problem, expected, {"QV_THREADS=4", fort0}, "FORT0"), "");
  EXPECT_EQ(reports.read("reports.txt"), "Quendar: QV_THREADS='many' ignored\n");
}

// The line comes before the first prompt, and a run that fails still has
// it before its report.
TEST(ThreadsSetting, IsReadOnceBeforeTheFirstPrompt) {
  ScratchDir dir;
  Options options(dir.path());
  options.input = "missing.par\n";
  options.environment.push_back("QV_THREADS=x");
  Result run = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(run.exit_status, 29);
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1), "Quendar: QV_THREADS='x' ignored\n");
  EXPECT_EQ(run.errors.find("QV_THREADS", 30), std::string::npos) << "named once";
  EXPECT_NE(run.errors.find("severe (29)"), std::string::npos) << run.errors;
}

// The workers block the interrupt signals as the thread that starts them
// does, so the interrupt handler takes the signal and writes its report,
// after the line of the stopped weights once training runs.
TEST(ThreadedRun, InterruptWhileTheWorkersRunIsReported) {
  Problem problem = wide_problem();
  train_test::RunSetup setup = train_test::setup_for(problem, -1.0);
  for (int attempt = 0; attempt < 3; ++attempt) {
    ScratchDir dir;
    dir.write("Quendar.Par", train_test::parameter_file(setup));
    dir.write(setup.pattern_file, train_test::pattern_file(problem));
    Options options(dir.path());
    options.input = "Quendar.Par\n1\n";
    ProgramRun quendar(QUENDAR_PATH, {}, options);
    if (quendar.wait_for_file(dir.file(setup.report_file), " Final weights are\r\n")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20 + 40 * attempt));
      quendar.signal(SIGINT);
    }
    Result run = quendar.finish();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_status, 130);
    EXPECT_TRUE(
        train_test::is_interrupt_report(run.errors, "forrtl: error (200): program aborting due to control-C event\n"))
        << run.errors;
  }
}

// Compares bit patterns, so 0.0 and -0.0 count as different, while two NaNs match whatever their
// payloads.
bool same_values(const float* a, const float* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::isnan(a[i]) && std::isnan(b[i])) && std::memcmp(a + i, b + i, sizeof(float)) != 0) return false;
  return true;
}

template <std::size_t Rank>
bool same_table(network::ShapedTable<Rank>& a, network::ShapedTable<Rank>& b) {
  // The sizes are compared first, so that the element loop cannot run past the shorter table. Only
  // the total is checked, not the extent of each dimension.
  return a.size() == b.size() && same_values(a.data(), b.data(), a.size());
}

// The address space this process has mapped, in bytes.
std::size_t mapped_bytes() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  // Zero stands for an unknown size, also when no VmSize line is found; the caller asserts that
  // the result is positive.
  if (!status) return 0;
  char line[256];
  std::size_t kilobytes = 0;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmSize: %zu", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes * 1024;
}

TEST(FewerThreads, AWorkerThatCannotStartLeavesFewerThreadsAndTheSameBits) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's shadow memory needs the address space this test takes away";
#endif
  Problem problem = wide_problem();
  const train::TrainingSettings settings = test_support::settings_of(problem);
  ReferenceTraining initial(problem);
  initial.draw_initial_weights();
  train::TrainingStores plain = test_support::stores_of(problem, initial);
  train::TrainingStores fast_stores = test_support::stores_of(problem, initial);

  // Room for a little more memory but not for a thread's stack: the
  // workers cannot start.
  pthread_attr_t attributes;
  std::size_t stack = 0;
  ASSERT_EQ(pthread_getattr_default_np(&attributes), 0);
  pthread_attr_getstacksize(&attributes, &stack);
  pthread_attr_destroy(&attributes);
  std::size_t mapped = mapped_bytes();
  ASSERT_GT(mapped, 0u);
  struct rlimit old_limit {};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old_limit), 0);
  struct rlimit tight = old_limit;
  tight.rlim_cur = static_cast<rlim_t>(mapped + stack / 2);
  if (old_limit.rlim_max != RLIM_INFINITY && tight.rlim_cur > old_limit.rlim_max) GTEST_SKIP() << "limit too low";
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  std::size_t threads = 0;
  {
    train::fast_sweep::FastSweep fast(fast_stores, settings.eta, settings.alpha,
                                      {train::fast_sweep::widest_instruction_set(), 4});
    setrlimit(RLIMIT_AS, &old_limit);
    threads = fast.threads();
    for (int n = 0; n < 3; ++n) {
      train::sweep(settings, plain);
      train::count_sweep(fast_stores.state);
      fast.present_every_pattern();
      train::halve_sumerror(fast_stores.state);
      EXPECT_EQ(plain.state.sumerror, fast_stores.state.sumerror) << "sweep " << n + 1;
      train::reset_sumerror(plain.state);
      train::reset_sumerror(fast_stores.state);
    }
  }
  setrlimit(RLIMIT_AS, &old_limit);
  EXPECT_LT(threads, 4u);
  EXPECT_GE(threads, 1u);
  EXPECT_TRUE(same_table(plain.weights.input_to_hidden(), fast_stores.weights.input_to_hidden()));
  EXPECT_TRUE(same_table(plain.weights.hidden_to_output(), fast_stores.weights.hidden_to_output()));
  EXPECT_TRUE(same_table(plain.weights.u1_weights(), fast_stores.weights.u1_weights()));
  EXPECT_TRUE(same_table(plain.weights.u2_weights(), fast_stores.weights.u2_weights()));
  EXPECT_TRUE(same_table(plain.previous_changes.dw_store(), fast_stores.previous_changes.dw_store()));
  EXPECT_TRUE(same_table(plain.previous_changes.dv_store(), fast_stores.previous_changes.dv_store()));
  EXPECT_TRUE(same_table(plain.state.o_store(), fast_stores.state.o_store()));
  EXPECT_TRUE(same_table(plain.state.d1_store(), fast_stores.state.d1_store()));
}

}  // namespace
