// The checker holds one line of a file at a time: a file that never ends
// (/dev/zero, or a link to it, named as any file) gets an error and exit
// status 1, never an abort, and a long file is checked in far less memory
// than it takes on disk. Each run is under a limit of its address space,
// set in the child.

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "qvcheck_test_files.h"

namespace {

using namespace check_test;
using test_support::Result;
using test_support::ScratchDir;

constexpr rlim_t one_gigabyte = rlim_t{1} << 30;

Result run_qvcheck_limited(const ScratchDir& dir, const std::vector<std::string>& arguments, rlim_t address_space) {
  test_support::Options options(dir.path());
  options.limits = {{RLIMIT_AS, address_space}};
  return test_support::ProgramRun(QVCHECK_PATH, arguments, options).finish();
}

bool sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#else
  return false;
#endif
}

std::string endless_line(const std::string& file, const char* program) {
  return file +
         ":1: error: line 1 runs on for more than 67108864 characters without a line end, so qvcheck reads no "
         "further: " +
         program +
         " holds a whole line in memory, and a file that never ends, such as "
         "/dev/zero, fills it until " +
         program +
         " stops with \"insufficient virtual memory\"; put the values "
         "on lines\n";
}

struct Endless {
  const char* name;
  Files files;
  const char* link;  // the name that leads to /dev/zero
  std::string argument;
  std::string expected;
};

void PrintTo(const Endless& endless, std::ostream* out) { *out << endless.name; }

class EndlessTest : public testing::TestWithParam<Endless> {};

TEST_P(EndlessTest, GetsAnErrorWithinALimitedAddressSpace) {
  if (sanitized()) GTEST_SKIP() << "the address sanitizer cannot start under a limit of the address space";
  const Endless& c = GetParam();
  ScratchDir dir;
  write_files(dir, c.files);
  std::filesystem::create_symlink("/dev/zero", dir.file(c.link));
  Result result = run_qvcheck_limited(dir, {c.argument}, one_gigabyte);
  if (result.exit_status == test_support::cannot_set_limit) GTEST_SKIP() << "cannot limit the address space here";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, c.expected);
  EXPECT_EQ(result.exit_status, 1);
}

std::vector<Endless> endless_files() {
  Files training = training_files();
  training.erase("P.Pat");
  Files prediction_without_weights = prediction_files();
  prediction_without_weights.erase("W.dat");
  Files prediction_without_datasets = prediction_files();
  prediction_without_datasets.erase("D.dat");
  return {
      {"pattern_file", training, "P.Pat", "Q.Par",
       endless_line("P.Pat", "Quendar") +
           "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; no stored weights (only the RANDOMIZE "
           "answer 1 will work); 1 error, 0 warnings\n"},
      {"stored_weights", training_files(), "FinalWeights.dat", "Q.Par",
       endless_line("FinalWeights.dat", "Quendar") +
           "qvcheck: Q.Par: training parameter file; shape 2-3-3, 4 patterns; stored weights not read; 1 error, 0 "
           "warnings\n"},
      {"weight_file", prediction_without_weights, "W.dat", "V.Par",
       endless_line("W.dat", "Vosmerk") +
           "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n"},
      {"dataset_file", prediction_without_datasets, "D.dat", "V.Par",
       endless_line("D.dat", "Vosmerk") +
           "qvcheck: V.Par: prediction parameter file; shape 2-3-3, 2 datasets; 1 error, 0 warnings\n"},
      {"parameter_file",
       {},
       "Z.Par",
       "Z.Par",
       endless_line("Z.Par", "the program") + "qvcheck: Z.Par; 1 error, 0 warnings\n"},
      {"parameter_file_as_named",
       {},
       "unused",
       "/dev/zero",
       endless_line("/dev/zero", "the program") + "qvcheck: /dev/zero; 1 error, 0 warnings\n"},
  };
}

INSTANTIATE_TEST_SUITE_P(Table, EndlessTest, testing::ValuesIn(endless_files()),
                         [](const testing::TestParamInfo<Endless>& c) { return std::string(c.param.name); });

// A valid pattern file of 100 MB, checked with 256 MB of address space for
// everything: the values it holds (20 MB as singles), the lines it reads one
// at a time, and the program itself.
TEST(LongFile, IsCheckedInLessMemoryThanItTakesOnDisk) {
  if (sanitized()) GTEST_SKIP() << "the address sanitizer cannot start under a limit of the address space";
  ScratchDir dir;
  constexpr int patterns = 1'000'000;
  const std::string line =
      "0.125000000000000000 0.250000000000000000 0.375000000000000000 0.500000000000000000 "
      "0.600000000000000000\n";
  {
    std::ofstream out(dir.file("P.Pat"), std::ios::binary);
    out << "'one million patterns'\n";
    for (int p = 0; p < patterns; ++p) out << line;
  }
  ASSERT_GT(std::filesystem::file_size(dir.file("P.Pat")), std::uintmax_t{100'000'000});
  dir.write("Q.Par", with_line(with_line(with_line(with_line(training_parameters, 5, "4 inputs"), 7, "1 outputs"), 8,
                                         std::to_string(patterns) + " patterns"),
                               9, "0.5 tolerance"));
  // The stores of the run (some 100 MB) held against a fixed figure, not
  // against what this machine has free at the moment.
  Result result = run_qvcheck_limited(dir, {"--memory=64G", "Q.Par"}, rlim_t{256} << 20);
  if (result.exit_status == test_support::cannot_set_limit) GTEST_SKIP() << "cannot limit the address space here";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "qvcheck: Q.Par: training parameter file; shape 4-3-1, 1000000 patterns; no stored weights (only the "
            "RANDOMIZE answer 1 will work); 0 errors, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 0);
}

// Counts whose stores the checker itself cannot have within the limit (40
// million values, 160 MB, under 96 MB): an error, and never an abort.
TEST(CheckersOwnStores, BeyondItsMemoryAreAnError) {
  if (sanitized()) GTEST_SKIP() << "the address sanitizer cannot start under a limit of the address space";
  ScratchDir dir;
  dir.write("Q.Par", with_line(with_line(with_line(with_line(training_parameters, 5, "4 inputs"), 6, "5 hidden"), 7,
                                         "1 outputs"),
                               8, "8000000 patterns"));
  dir.write("P.Pat", "'title'\n0.1 0.2 0.3 0.4 0.5\n");
  Result result = run_qvcheck_limited(dir, {"--memory=1T", "Q.Par"}, rlim_t{96} << 20);
  if (result.exit_status == test_support::cannot_set_limit) GTEST_SKIP() << "cannot limit the address space here";
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output,
            "Q.Par: error: qvcheck ran out of memory while checking it and the files it names\n"
            "qvcheck: Q.Par; 1 error, 0 warnings\n");
  EXPECT_EQ(result.exit_status, 1);
}

}  // namespace
