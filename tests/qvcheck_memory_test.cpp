// The stores a run will take, by the programs' own size rules, against the
// memory a run can have: more than it is an error (the program stops with
// "insufficient virtual memory" before it reads a pattern or a dataset),
// more than half of it a warning. The tests give the figure with --memory;
// where a program's own run is compared, it is this machine's.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;
using test_support::Result;
using test_support::ScratchDir;

// 1000 inputs, 10 hidden, 1 output and 100000 patterns. By the data model a
// pattern holds its 1001 values and a previous change of each of the
// 10 * 1001 + 1 * 11 = 10021 weights, and the rest of its training state is
// a few values per neuron (under 40): 4 * 100000 * (11022 to 11062) bytes,
// 4.105 to 4.121 GiB. The weights and the sweep's room add under 0.1 MiB.
const std::string wide_network =
    "P.Pat 'pattern file'\nQ.Rep 'report file'\n0.5 Eta\n0.9 Alpha\n1000 inputs\n10 hidden\n1 outputs\n"
    "100000 patterns\n0.01 tolerance\n";
constexpr double least_gibibytes = 4 * 100000.0 * 11022 / (1 << 30);
constexpr double most_gibibytes = 4 * 100000.0 * 11062 / (1 << 30) + 0.001;

const std::string not_read =
    "Q.Par:8: note: the pattern file is not read: the counts ask for more values than qvcheck reads\n";
const std::string wide_summary =
    "qvcheck: Q.Par: training parameter file; shape 1000-10-1, 100000 patterns; no stored weights (only the "
    "RANDOMIZE answer 1 will work); ";

struct Verdict {
  const char* memory;
  std::string expected;  // with # for the size of the stores
  int exit_status;
};

// The size of the stores as the checker says it, replaced by #.
std::string without_the_size(const std::string& output, double& gibibytes) {
  static const std::regex size("take ([0-9.]+) GiB");
  std::smatch match;
  if (!std::regex_search(output, match, size)) return output;
  gibibytes = std::stod(match[1]);
  return match.prefix().str() + "take # GiB" + match.suffix().str();
}

TEST(StoreSize, AgainstTheMemoryARunCanHave) {
  const Verdict verdicts[] = {
      // 4 GiB: less than the stores take.
      {"4G",
       "Q.Par: error: the stores of these counts take # GiB, more than the 4.00 GiB of memory that --memory gives: "
       "Quendar stops with \"insufficient virtual memory\" before it reads a pattern; lower the counts, or run "
       "Quendar where more memory is free\n" +
           not_read + wide_summary + "1 error, 0 warnings\n",
       1},
      // 8 GiB: the stores take more than half of it.
      {"8G",
       "Q.Par: warning: the stores of these counts take # GiB, more than half of the 8.00 GiB of memory that "
       "--memory gives: the run leaves little memory to the rest of the machine, and Quendar stops with "
       "\"insufficient virtual memory\" if less is free when it starts\n" +
           not_read + wide_summary + "0 errors, 1 warning\n",
       0},
      // 9 GiB, in bytes: half of it is more than the stores take.
      {"9663676416", not_read + wide_summary + "0 errors, 0 warnings\n", 0},
      {"9216M", not_read + wide_summary + "0 errors, 0 warnings\n", 0},
  };
  for (const Verdict& v : verdicts) {
    SCOPED_TRACE(v.memory);
    ScratchDir dir;
    dir.write("Q.Par", wide_network);
    dir.write("P.Pat", "'title'\n");
    Result result = run_qvcheck(dir, {std::string("--memory=") + v.memory, "Q.Par"});
    double gibibytes = 0;
    EXPECT_EQ(without_the_size(result.output, gibibytes), v.expected);
    if (gibibytes != 0) {
      EXPECT_GE(gibibytes, least_gibibytes - 0.005);
      EXPECT_LE(gibibytes, most_gibibytes + 0.005);
    }
    EXPECT_EQ(result.exit_status, v.exit_status);
  }
}

// Runs that the programs refuse at once, on any machine: sizes beyond what
// a machine can address.
TEST(StoreSize, BeyondWhatAMachineCanAddress) {
  struct Case {
    const char* name;
    Files files;
    std::string argument;
    std::string expected;
    const char* program;
    std::string console;
  };
  const Case cases[] = {
      {"every training count 2147483647",
       {{"Q.Par",
         "P.Pat 'pattern file'\nQ.Rep 'report file'\n0.5 Eta\n0.9 Alpha\n2147483647 inputs\n"
         "2147483647 hidden\n2147483647 outputs\n2147483647 patterns\n0.01 tolerance\n"},
        {"P.Pat", patterns}},
       "Q.Par",
       "Q.Par: error: the stores of these counts take more bytes than a machine can address: Quendar stops with "
       "\"insufficient virtual memory\" before it reads a pattern; lower the counts\n" +
           not_read +
           "qvcheck: Q.Par: training parameter file; shape 2147483647-2147483647-2147483647, 2147483647 patterns; no "
           "stored weights (only the RANDOMIZE answer 1 will work); 1 error, 0 warnings\n",
       QUENDAR_PATH,
       "Q.Par\n1\n"},
      {"a prediction of 2147483647 by 2147483647",
       {{"V.Par",
         "W.dat 'weights'\nD.dat 'datasets'\nR.Res 'results'\n2147483647 inputs\n2147483647 hidden\n"
         "3 outputs\n2147483647 datasets\n"},
        {"W.dat", weights},
        {"D.dat", datasets}},
       "V.Par",
       "V.Par: error: the stores of these counts take more bytes than a machine can address: Vosmerk stops with "
       "\"insufficient virtual memory\" before it reads a dataset; lower the counts\n"
       "V.Par:7: note: the dataset file is not read: the counts ask for more values than qvcheck reads\n"
       "qvcheck: V.Par: prediction parameter file; shape 2147483647-2147483647-3, 2147483647 datasets; 1 error, 0 "
       "warnings\n",
       VOSMERK_PATH,
       "V.Par\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_files(dir, c.files);
    Result check = run_qvcheck(dir, {"--memory=1P", c.argument});
    EXPECT_EQ(check.output, c.expected);
    EXPECT_EQ(check.exit_status, 1);
    Result run = test_support::run_program(dir, c.program, c.console);
    EXPECT_EQ(run.exit_status, 41) << run.errors;
  }
}

// A billion hidden neurons, on this machine. By the data model the previous
// changes of 4 patterns alone take 4 * 4 * (10^9 * 3 + 3 * (10^9 + 1))
// bytes, 89 GiB: on a machine with less memory the checker says the run
// cannot have its stores, and the run stops as it says.
std::size_t this_machines_memory() {
  std::size_t kilobytes = 0;
  std::ifstream meminfo("/proc/meminfo");
  for (std::string key; meminfo >> key >> kilobytes;) {
    if (key == "MemTotal:") return kilobytes * 1024;
    meminfo.ignore(256, '\n');
  }
  return 0;
}

TEST(StoreSize, ABillionHiddenNeuronsOnThisMachine) {
  const std::size_t memory = this_machines_memory();
  if (memory == 0) GTEST_SKIP() << "this machine does not tell its memory in /proc/meminfo";
  if (memory >= std::size_t{89} << 30) GTEST_SKIP() << "this machine has memory for a billion hidden neurons";
  ScratchDir dir;
  write_files(dir, training_files());
  dir.write("Q.Par", with_line(training_parameters, 6, "1000000000   'hidden'"));
  Result check = run_qvcheck(dir, {"Q.Par"});
  static const std::regex refusal(
      "Q\\.Par: error: the stores of these counts take [0-9.]+ GiB, more than the [0-9.]+ [KMGT]?i?B(ytes)? of memory "
      "this machine can give a run now: Quendar stops with \"insufficient virtual memory\" before it reads a "
      "pattern; lower the counts, or run Quendar where more memory is free\n");
  EXPECT_TRUE(std::regex_search(check.output, refusal)) << check.output;
  EXPECT_EQ(check.exit_status, 1);
  Result run = test_support::run_program(dir, QUENDAR_PATH, "Q.Par\n1\n");
  EXPECT_EQ(run.exit_status, 41) << run.errors;
}

}  // namespace
