// A training run whose sumerror is not a number: the stop rule counts it as
// converged, so every report is written as for a converged run, but the
// weight file keeps the weights it held and the run ends with exit status 3
// and its line.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "program_run.h"
#include "quendar_reference_training.h"
#include "quendar_run_expectations.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace train_test;
using test_support::Options;
using test_support::ProgramRun;
using test_support::Result;
using test_support::ScratchDir;

const std::string diverged_line = "forrtl: error (3): training diverged: sumerror is not a number\n";

// Eta 1e38: the first weight changes overflow to infinities of both signs,
// and the second pattern's net inputs are then not numbers.
Problem diverging_problem() {
  return make_problem(2, 2, 1, {{1.0f, -1.0f}, {-1.0f, 1.0f}}, {{1.0f}, {0.0f}}, 1e38, 0.5);
}

// A weight file of good weights for the 2-2-1 network, as an earlier run left it.
const std::string good_weights =
    test_support::records({"  0.5000000      -0.2500000    ", "  0.1250000       0.7500000    ",
                           "  -1.000000       1.000000    ", "  0.2500000       0.2500000    ", "  -0.5000000    "});

struct Expected {
  RunSetup setup;
  std::string console, report, error_log;
};

// Everything the run writes, from the reference trainer: one sweep, whose
// sumerror is not a number.
Expected expected_random_run() {
  Problem problem = diverging_problem();
  ReferenceTraining reference(problem);
  reference.draw_initial_weights();
  std::string initial_blocks = weight_blocks(reference);
  double sumerror = reference.sweep();
  EXPECT_TRUE(std::isnan(sumerror)) << "the problem does not diverge in its first sweep";
  Expected e;
  e.setup = setup_for(problem, 0.01);
  e.console = console_until_question(e.setup) + completion_banner(e.setup);
  e.report = test_support::records({" Initial weights are"}) + initial_blocks +
             test_support::records({" Final weights are"}) + weight_blocks(reference) +
             target_table(problem, reference) + run_summary(e.setup, 1);
  e.error_log = error_log_record(1, sumerror);
  return e;
}

TEST(Divergence, KeepsTheWeightFileAndEndsWithStatus3) {
  Expected e = expected_random_run();
  ScratchDir dir;
  dir.write("Quendar.Par", parameter_file(e.setup));
  dir.write(e.setup.pattern_file, pattern_file(diverging_problem()));
  dir.write("FinalWeights.dat", good_weights);
  Result run = test_support::run_program(dir, QUENDAR_PATH, "Quendar.Par\n1\n");
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.errors, diverged_line);
  // The console and the reports as the rules give them.
  EXPECT_EQ(run.output, e.console);
  EXPECT_EQ(dir.read(e.setup.report_file), e.report);
  EXPECT_EQ(dir.read("error.dat"), e.error_log);
  // Not rows of NaN: the weights the file held.
  EXPECT_EQ(dir.read("FinalWeights.dat"), good_weights);
  EXPECT_EQ(dir.read("FinalWeights.dat").find("NaN"), std::string::npos);
}

// A continued run that diverges keeps the good weights it started from.
TEST(Divergence, ContinuedRunKeepsTheWeightsItStartedFrom) {
  Problem problem = diverging_problem();
  RunSetup setup = setup_for(problem, 0.01);
  ScratchDir dir;
  dir.write("Quendar.Par", parameter_file(setup));
  dir.write(setup.pattern_file, pattern_file(problem));
  dir.write("FinalWeights.dat", good_weights);
  Result run = test_support::run_program(dir, QUENDAR_PATH, "Quendar.Par\n2\n");
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.errors, diverged_line);
  EXPECT_EQ(run.output, console_until_question(setup) + stored_weights_message + completion_banner(setup));
  EXPECT_EQ(dir.read("FinalWeights.dat"), good_weights);
  EXPECT_EQ(dir.read("error.dat"), error_log_record(1, std::nan("")));
}

TEST(Divergence, LineGoesToFort0) {
  Problem problem = diverging_problem();
  RunSetup setup = setup_for(problem, 0.01);
  ScratchDir dir;
  dir.write("Quendar.Par", parameter_file(setup));
  dir.write(setup.pattern_file, pattern_file(problem));
  dir.write("reports.txt", "earlier\n");
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  options.environment = {"FORT0=reports.txt"};
  Result run = ProgramRun(QUENDAR_PATH, {}, options).finish();
  EXPECT_EQ(run.exit_status, 3);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(dir.read("reports.txt"), "earlier\n" + diverged_line);
  // The weight file the connection created stays empty.
  EXPECT_EQ(dir.read("FinalWeights.dat"), "");
}

}  // namespace
