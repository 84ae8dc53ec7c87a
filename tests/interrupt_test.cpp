// The console interrupt in a real run: the report line, the exit status and
// the files written before it.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "driver_run.h"
#include "record_text.h"
#include "scratch_dir.h"

namespace {

using namespace driver;
using namespace test_support;

// A run that connects two files, writes to one, says "ready" and then waits
// in a console read until it is interrupted.
DriverRun start_waiting_run(const ScratchDir& dir, Options options = Options()) {
  dir.write("untouched.dat", "an older record\r\n");
  options.directory = dir.path();
  options.keep_input_open = true;
  return DriverRun({"connect 2 unknown out.dat", "write 2 kept one", "write 2 kept two",
                    "connect 3 unknown untouched.dat", "write 6 ready", "read 5", "write 2 after the read"},
                   options);
}

struct SignalCase {
  const char* name;
  int signal_number;
  const char* event;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class Interrupt : public testing::TestWithParam<SignalCase> {};

TEST_P(Interrupt, DuringAConsoleReadIsReportedAndEndsTheRun) {
  ScratchDir dir;
  DriverRun driver = start_waiting_run(dir);
  ASSERT_TRUE(driver.wait_for_output("ready\r\n"));
  driver.signal(GetParam().signal_number);
  Result result = driver.finish(/*keep_input=*/true);

  EXPECT_EQ(result.errors,
            std::string("forrtl: error (200): program aborting due to ") + GetParam().event + " event\n");
  EXPECT_EQ(result.exit_status, 128 + GetParam().signal_number);
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.output, records({"ready"}));
  // Files keep the records written before the interrupt, and a file that got
  // none keeps its old contents.
  EXPECT_EQ(dir.read("out.dat"), records({"kept one", "kept two"}));
  EXPECT_EQ(dir.read("untouched.dat"), "an older record\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Events, Interrupt,
    testing::Values(SignalCase{"ControlC", SIGINT, "control-C"}, SignalCase{"ControlBreak", SIGQUIT, "control-BREAK"},
                    SignalCase{"MenuClose", SIGHUP, "menu-CLOSE"}, SignalCase{"Terminate", SIGTERM, "unknown"}),
    [](const testing::TestParamInfo<SignalCase>& case_info) { return std::string(case_info.param.name); });

TEST(Interrupt, ReportGoesToFort0) {
  ScratchDir dir;
  dir.write("reports.txt", "earlier\n");
  Options options;
  options.environment = {"FORT0=reports.txt"};
  DriverRun driver = start_waiting_run(dir, options);
  ASSERT_TRUE(driver.wait_for_output("ready\r\n"));
  driver.signal(SIGINT);
  Result result = driver.finish(/*keep_input=*/true);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 130);
  EXPECT_EQ(dir.read("reports.txt"), "earlier\nforrtl: error (200): program aborting due to control-C event\n");
}

TEST(Interrupt, SignalIgnoredByTheStartingProcessStaysIgnored) {
  ScratchDir dir;
  Options options;
  options.ignored_signals = {SIGHUP};
  DriverRun driver = start_waiting_run(dir, options);
  ASSERT_TRUE(driver.wait_for_output("ready\r\n"));
  // Were the hang-up caught, it would be taken first: it is pending first
  // and has the lower number.
  driver.signal(SIGHUP);
  driver.signal(SIGINT);
  Result result = driver.finish(/*keep_input=*/true);
  EXPECT_EQ(result.errors, "forrtl: error (200): program aborting due to control-C event\n");
  EXPECT_EQ(result.exit_status, 130);
}

TEST(Interrupt, RunThatIsNotInterruptedEndsNormally) {
  ScratchDir dir;
  DriverRun driver = start_waiting_run(dir);
  ASSERT_TRUE(driver.wait_for_output("ready\r\n"));
  driver.send_input("go on\n");
  Result result = driver.finish();
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.output, records({"ready", "go on"}));
  EXPECT_EQ(dir.read("out.dat"), records({"kept one", "kept two", "after the read"}));
}

}  // namespace
