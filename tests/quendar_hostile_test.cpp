// Training runs in hostile surroundings: closed standard descriptors, a
// memory or process limit that leaves no thread, a file-size limit, full
// devices, FIFOs, a file held by another run and a NUL in a file name. Each
// run ends with its report and its status, and no user's file is harmed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <optional>
#include <string>

#include "fault_injection.h"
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
using test_support::Result;
using test_support::ScratchDir;
using test_support::severe_report;

// Runs the program under limits, with closed descriptors and with unusual files, and checks how it
// ends. The expected output is computed: a reference trainer trains this two-pattern problem, and
// helpers turn its results into the console text and the files. prepared puts the matching input
// into a scratch directory, run_with runs the program to its end, and the tests compare. Tests
// that feed or drain a FIFO during the run start the program themselves and finish it afterwards.
Problem small_problem() { return make_problem(2, 2, 1, {{0.1f, 0.2f}, {0.4f, 0.5f}}, {{0.3f}, {0.6f}}, 0.5, 0.5); }

// Everything a run with random weights that converges in its first sweep
// writes, from the reference trainer.
struct Expected {
  RunSetup setup;
  std::string console, report, error_log, weight_file;
};

Expected expected_first_sweep_run() {
  Problem problem = small_problem();
  ReferenceTraining reference(problem);
  reference.draw_initial_weights();
  // Must be taken between the draw and the sweep: the sweep trains the same object, so a later
  // call gives the final weights.
  std::string initial_blocks = weight_blocks(reference);
  double sumerror = reference.sweep();
  Expected e;
  // The setup needs the sweep's error, so it cannot be built earlier; the parameter file that
  // prepared writes comes from it too.
  e.setup = setup_for(problem, sumerror);
  e.console = console_until_question(e.setup) + completion_banner(e.setup);
  // Here weight_blocks is called again and sees the trained weights. The 1 passed to the summary
  // and to the error log is the number of sweeps.
  e.report = test_support::records({" Initial weights are"}) + initial_blocks +
             test_support::records({" Final weights are"}) + weight_blocks(reference) +
             target_table(problem, reference) + run_summary(e.setup, 1);
  e.error_log = error_log_record(1, sumerror);
  e.weight_file = weight_file(reference);
  return e;
}

// The parameter and pattern files of that run in `dir`.
Expected prepared(const ScratchDir& dir) {
  // Only the two input files exist afterwards, so a test can put a link or a FIFO under an output
  // file's name at once, but must remove the pattern file before replacing it.
  Expected e = expected_first_sweep_run();
  dir.write("Quendar.Par", parameter_file(e.setup));
  dir.write(e.setup.pattern_file, pattern_file(small_problem()));
  return e;
}

// Overwrites the directory and input of the options it is given and keeps the rest, such as limits
// and environment. It returns only after the program has ended, so it does not suit a test that
// must act during the run.
Result run_with(const ScratchDir& dir, std::string input, Options options = Options()) {
  options.directory = dir.path();
  options.input = std::move(input);
  return ProgramRun(QUENDAR_PATH, {}, options).finish();
}

// --- closed standard descriptors ----------------------------------------------

struct ClosedCase {
  const char* name;
  std::vector<int> closed;
  std::string input;
  int exit_status;
  std::string errors;  // when the error stream is open
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

class ClosedDescriptors : public testing::TestWithParam<ClosedCase> {};

// The parameter file is the first file opened; it must not become the
// console or the error stream.
TEST_P(ClosedDescriptors, NothingLandsInTheUsersFiles) {
  const ClosedCase& c = GetParam();
  ScratchDir dir;
  Expected e = prepared(dir);
  // Kept for a byte-for-byte comparison after the run. POSIX hands out the lowest free descriptor,
  // so with 2 closed the first file opened could become descriptor 2, and an error report would
  // land in it.
  const std::string parameters = dir.read("Quendar.Par");
  const std::string patterns = dir.read(e.setup.pattern_file);
  Options options;
  options.closed_descriptors = c.closed;
  Result run = run_with(dir, c.input, options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(dir.read("Quendar.Par"), parameters);
  EXPECT_EQ(dir.read(e.setup.pattern_file), patterns);
  // Only the Console case ends with 0. The others stop at the first read or at the answer, before
  // there is a complete report or weight file.
  if (c.exit_status == 0) {
    EXPECT_EQ(dir.read(e.setup.report_file), e.report);
    EXPECT_EQ(dir.read("FinalWeights.dat"), e.weight_file);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ClosedDescriptors,
    testing::Values(
        // A word for the RANDOMIZE answer: the report goes nowhere, not into a file.
        ClosedCase{"ErrorStream", {2}, "Quendar.Par\nabc\n", 59, ""},
        ClosedCase{"Console", {1}, "Quendar.Par\n1\n", 0, ""},
        ClosedCase{"ConsoleAndErrorStream", {1, 2}, "Quendar.Par\nabc\n", 59, ""},
        // Standard input reads as an empty file.
        ClosedCase{"ConsoleInput", {0}, "", 24, "forrtl: severe (24): end-of-file during read, unit 5, file CONIN$\n"},
        ClosedCase{"AllThree", {0, 1, 2}, "", 24, ""}),
    [](const testing::TestParamInfo<ClosedCase>& case_info) { return std::string(case_info.param.name); });

// --- no thread for the interrupt handler ---------------------------------------

const std::string memory_report = "forrtl: severe (41): insufficient virtual memory\n";

TEST(NoInterruptThread, MemoryLimitEndsWithInsufficientMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot start under a 10 MB address-space limit";
#else
  ScratchDir dir;
  prepared(dir);
  Options options;
  // 10000 * 1024 = 10240000 bytes: enough for the program to start, but not for a further thread
  // with its stack.
  options.limits = {{RLIMIT_AS, 10000 * 1024}};
  Result run = run_with(dir, "Quendar.Par\n1\n", options);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 41);
  EXPECT_EQ(run.errors, memory_report);
  // The run must give up before its first prompt.
  EXPECT_EQ(run.output, "");
#endif
}

TEST(NoInterruptThread, ProcessLimitEndsWithInsufficientMemory) {
  // Linux does not hold root to RLIMIT_NPROC, so the program has to run as another user, and that
  // switch needs root.
  if (::geteuid() != 0) GTEST_SKIP() << "a process limit binds only an unprivileged user; needs root to become one";
  ScratchDir dir;
  prepared(dir);
  ::chmod(dir.path().c_str(), 0777);
  Options options;
  options.unprivileged = true;
  // Linux counts threads as well as processes here, for the whole user. The program itself is the
  // one allowed, so an extra thread is refused.
  options.limits = {{RLIMIT_NPROC, 1}};
  // The leak check's own thread would fail too.
  options.environment = {"ASAN_OPTIONS=detect_leaks=0"};
  Result run;
  // Another run as nobody at the same moment can refuse the start itself.
  for (int attempt = 0; attempt < 5; ++attempt) {
    run = run_with(dir, "Quendar.Par\n1\n", options);
    // 127 is taken as a start that failed, the only outcome worth another attempt; any other
    // status is judged below.
    if (run.exit_status != 127) break;
  }
  if (run.exit_status == 127) GTEST_SKIP() << "other processes of the user nobody leave no room to start";
  if (run.exit_status == test_support::cannot_drop_privileges) GTEST_SKIP() << "cannot become the user nobody";
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 41);
  EXPECT_EQ(run.errors, memory_report);
}

// --- file-size limit and full devices -------------------------------------------

TEST(FileSizeLimit, EndsWithAWriteErrorNotASignal) {
  ScratchDir dir;
  Expected e = prepared(dir);
  Options options;
  // By default a write past this limit raises SIGXFSZ, which kills the process. Only if the signal
  // is ignored or handled does the write fail with EFBIG, which the report must name.
  options.limits = {{RLIMIT_FSIZE, 700}};
  Result run = run_with(dir, "Quendar.Par\n1\n", options);
  // A report of 700 bytes or less would never meet the limit, and the test would prove nothing.
  ASSERT_GT(e.report.size(), 700u);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(run.errors, severe_report(EFBIG, 38, "error during write, unit 4, file " + dir.file("train.rep")));
  // The write that crosses the limit is cut short there, so exactly the first 700 bytes remain.
  // The literal name must stay equal to setup.report_file.
  EXPECT_EQ(dir.read("train.rep"), e.report.substr(0, 700));
}

struct FullCase {
  const char* name;
  const char* file;  // a symbolic link to /dev/full
  int unit;
};

void PrintTo(const FullCase& c, std::ostream* out) { *out << c.name; }

class FullDevice : public testing::TestWithParam<FullCase> {};

TEST_P(FullDevice, EndsWithAWriteError) {
  ScratchDir dir;
  prepared(dir);
  // /dev/full can be opened but refuses each write with ENOSPC, hence a write error and not an
  // open failure. create_symlink throws if the name is already taken.
  std::filesystem::create_symlink("/dev/full", dir.file(GetParam().file));
  Result run = run_with(dir, "Quendar.Par\n1\n");
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(run.errors, severe_report(ENOSPC, 38,
                                      "error during write, unit " + std::to_string(GetParam().unit) + ", file " +
                                          dir.file(GetParam().file)));
}

INSTANTIATE_TEST_SUITE_P(Files, FullDevice,
                         testing::Values(FullCase{"ReportFile", "train.rep", 4}, FullCase{"ErrorLog", "error.dat", 7},
                                         FullCase{"WeightFile", "FinalWeights.dat", 8}),
                         [](const testing::TestParamInfo<FullCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

TEST(FullDevice, ConsoleEndsWithAWriteError) {
  ScratchDir dir;
  prepared(dir);
  Options options;
  // Sends unit 6, the console output, to the full device; the report still arrives on the error
  // stream.
  options.environment = {"FORT6=/dev/full"};
  Result run = run_with(dir, "Quendar.Par\n1\n", options);
  EXPECT_EQ(run.exit_status, 38);
  EXPECT_EQ(run.errors, severe_report(ENOSPC, 38, "error during write, unit 6, file /dev/full"));
}

// --- FIFOs -------------------------------------------------------------------------

TEST(Fifo, ShortPatternFileEndsWithEndOfFileWhenItsWriterCloses) {
  ScratchDir dir;
  Expected e = prepared(dir);
  // mkfifo fails on a name that exists, and prepared has written an ordinary file there.
  std::filesystem::remove(dir.file(e.setup.pattern_file));
  ASSERT_EQ(::mkfifo(dir.file(e.setup.pattern_file).c_str(), 0600), 0);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  // Started without waiting for its end: opening a FIFO blocks until the other side is opened too,
  // so run_with would hang here before any writer came.
  ProgramRun run(QUENDAR_PATH, {}, options);
  // Two of the six values.
  EXPECT_TRUE(test_support::write_fifo(dir.file(e.setup.pattern_file), "'title'\n0.1 0.2\n"));
  Result result = run.finish();
  EXPECT_EQ(result.exit_status, 24);
  EXPECT_EQ(result.errors,
            severe_report(0, 24, "end-of-file during read, unit 2, file " + dir.file(e.setup.pattern_file)));
}

TEST(Fifo, WholePatternFileTrainsAsFromAFile) {
  ScratchDir dir;
  Expected e = prepared(dir);
  // Read before the file is removed, so the FIFO delivers the same bytes and the same results are
  // due.
  std::string patterns = dir.read(e.setup.pattern_file);
  std::filesystem::remove(dir.file(e.setup.pattern_file));
  ASSERT_EQ(::mkfifo(dir.file(e.setup.pattern_file).c_str(), 0600), 0);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  ProgramRun run(QUENDAR_PATH, {}, options);
  EXPECT_TRUE(test_support::write_fifo(dir.file(e.setup.pattern_file), patterns));
  Result result = run.finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(result.output, e.console);
  EXPECT_EQ(dir.read(e.setup.report_file), e.report);
}

// With no reader yet, the run waits at its first report record; a reader
// that comes later gets the whole report.
TEST(Fifo, ReportFileWaitsForItsReaderAndLosesNothing) {
  ScratchDir dir;
  Expected e = prepared(dir);
  ASSERT_EQ(::mkfifo(dir.file(e.setup.report_file).c_str(), 0600), 0);
  Options options(dir.path());
  options.input = "Quendar.Par\n1\n";
  options.keep_input_open = true;
  ProgramRun run(QUENDAR_PATH, {}, options);
  ASSERT_TRUE(run.wait_for_output("  then Enter any number other than 1 (one), say 2"));
  // Gives the run time to reach its first report record and wait there. On a slow machine the
  // reader may come first, and the expected result is the same.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::optional<std::string> report = test_support::read_fifo(dir.file(e.setup.report_file));
  Result result = run.finish();
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, "");
  // Ends the test here if there is no value, because the next check dereferences the optional.
  ASSERT_TRUE(report.has_value()) << "the reader got no end of file";
  EXPECT_EQ(*report, e.report);
}

// --- a file held by another run ---------------------------------------------------

TEST(HeldFile, WeightFileHeldByAnotherRunIsAnOpenFailureWithItsCause) {
  ScratchDir dir;
  prepared(dir);
  dir.write("FinalWeights.dat", "theirs\r\n");
  // A flock lock belongs to the open file description, so a program that inherited this descriptor
  // would share the lock; O_CLOEXEC prevents that.
  int holder = ::open(dir.file("FinalWeights.dat").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
  Result run = run_with(dir, "Quendar.Par\n1\n");
  ::close(holder);
  EXPECT_EQ(run.exit_status, 30);
  EXPECT_EQ(run.errors,
            "forrtl: The process cannot access the file because it is being used by another process.\n"
            "forrtl: severe (30): open failure, unit 8, file " +
                dir.file("FinalWeights.dat") + "\n");
  // The open must not empty the file before the lock is refused. With the answer 1, an undisturbed
  // run would put its own weights here.
  EXPECT_EQ(dir.read("FinalWeights.dat"), "theirs\r\n");
}

// --- a NUL in a file name -----------------------------------------------------------

TEST(NulInName, ReportShowsTheNameUpToTheNul) {
  ScratchDir dir;
  Expected e = prepared(dir);
  std::string parameters = dir.read("Quendar.Par");
  // The length is needed because a string built from the literal alone would stop at the NUL: two
  // quotes, ab, the NUL and cd make 7.
  std::string with_nul = std::string("'ab\0cd'", 7);
  // Relies on the pattern file's name standing at the very start of the parameter file.
  parameters.replace(0, e.setup.pattern_file.size(), with_nul);
  dir.write("Quendar.Par", parameters);
  Result run = run_with(dir, "Quendar.Par\n1\n");
  EXPECT_EQ(run.exit_status, 43);
  EXPECT_EQ(run.errors, severe_report(0, 43, "file name specification error, unit 2, file " + dir.file("ab")));
  EXPECT_EQ(run.errors.find('\0'), std::string::npos);
}

}  // namespace
