// The text of every run-time error report, its 32-bit code, and the report
// line of an interrupt.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "record_io/detail/run_time_error.h"
#include "record_io/interrupt_signals.h"

namespace {

using record_io::detail::ErrorNumber;
using record_io::detail::RunTimeError;

// Builds RunTimeError objects directly and compares their report text, 32-bit code and stored
// parts with literals, so no program is run and no system call has to fail. The table tests turn a
// case's number into an ErrorNumber and pair it with one fixed unit and file name, which the
// expected lines repeat. The single tests cover what the table leaves out: a report without a
// unit, the system's own first line, and unusual names and units. The interrupt tests go from a
// signal number to an event text and from there to a report line. No state is shared between
// tests.
struct ReportCase {
  int number;
  std::string line;  // the report line for unit 4 and the file /nets/report.txt
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.number; }

class ErrorTable : public testing::TestWithParam<ReportCase> {};

TEST_P(ErrorTable, ReportLineNamesTheUnitAndTheFile) {
  RunTimeError error(static_cast<ErrorNumber>(GetParam().number), 4, "/nets/report.txt");
  // The table's lines carry no line feed; the report must end with exactly one, added here.
  EXPECT_EQ(error.report(), GetParam().line + "\n");
}

TEST_P(ErrorTable, CodeHoldsTheSeverityAndTheNumber) {
  RunTimeError error(static_cast<ErrorNumber>(GetParam().number), 4, "/nets/report.txt");
  // Every error of the table but 200 is severe: binary 11 in the top two bits.
  EXPECT_EQ(error.code(), 0xC0000000u + static_cast<unsigned>(GetParam().number));
}

// Each number stands twice in its row, as the field and inside the text, and both must change
// together. Numbers 41 and 200 cannot join: the report of 41 has no unit or file, and 200 has
// another severity and so another code.
INSTANTIATE_TEST_SUITE_P(
    Severe, ErrorTable,
    testing::Values(
        ReportCase{9, "forrtl: severe (9): permission to access file denied, unit 4, file /nets/report.txt"},
        ReportCase{24, "forrtl: severe (24): end-of-file during read, unit 4, file /nets/report.txt"},
        ReportCase{28, "forrtl: severe (28): CLOSE error, unit 4, file /nets/report.txt"},
        ReportCase{29, "forrtl: severe (29): file not found, unit 4, file /nets/report.txt"},
        ReportCase{30, "forrtl: severe (30): open failure, unit 4, file /nets/report.txt"},
        ReportCase{38, "forrtl: severe (38): error during write, unit 4, file /nets/report.txt"},
        ReportCase{39, "forrtl: severe (39): error during read, unit 4, file /nets/report.txt"},
        ReportCase{42, "forrtl: severe (42): no such device, unit 4, file /nets/report.txt"},
        ReportCase{43, "forrtl: severe (43): file name specification error, unit 4, file /nets/report.txt"},
        ReportCase{47, "forrtl: severe (47): write to READONLY file, unit 4, file /nets/report.txt"},
        ReportCase{59, "forrtl: severe (59): list-directed I/O syntax error, unit 4, file /nets/report.txt"},
        ReportCase{60, "forrtl: severe (60): infinite format loop, unit 4, file /nets/report.txt"},
        ReportCase{61, "forrtl: severe (61): format/variable-type mismatch, unit 4, file /nets/report.txt"},
        ReportCase{64, "forrtl: severe (64): input conversion error, unit 4, file /nets/report.txt"},
        ReportCase{66, "forrtl: severe (66): output statement overflows record, unit 4, file /nets/report.txt"}),
    [](const testing::TestParamInfo<ReportCase>& case_info) {
      // The number becomes the test's name, such as Error24. GoogleTest requires these names to be
      // unique, so a number may appear in only one row.
      return "Error" + std::to_string(case_info.param.number);
    });

TEST(RunTimeErrorReport, InsufficientMemoryNamesNoUnit) {
  // Built from the number alone, the error must leave out the whole ", unit ..., file ..." part
  // instead of printing a default unit.
  RunTimeError error(ErrorNumber::insufficient_memory);
  EXPECT_EQ(error.report(), "forrtl: severe (41): insufficient virtual memory\n");
  EXPECT_EQ(error.code(), 0xC0000029u);
}

TEST(RunTimeErrorReport, CodesOfTheWorkedExamples) {
  // The same code in decimal: 0xC0000000 is 3221225472, and adding 29 gives 3221225501.
  EXPECT_EQ(RunTimeError(ErrorNumber::file_not_found, 1, "train.par").code(), 3221225501u);
  EXPECT_EQ(RunTimeError(ErrorNumber::end_of_file, 2, "patterns.dat").code(), 0xC0000018u);
}

TEST(RunTimeErrorReport, FirstLineIsTheSystemsDescriptionOfTheErrorCode) {
  // The fourth argument is the errno value of the failed call. It adds a line before the report
  // line and leaves the report line itself unchanged.
  RunTimeError error(ErrorNumber::file_not_found, 1, "C:\\nets\\train.par", ENOENT);
  // The description is taken from strerror at run time because its wording belongs to the C
  // library. The doubled backslashes are C++ escapes; the name holds single ones.
  EXPECT_EQ(error.report(), std::string("forrtl: ") + std::strerror(ENOENT) +
                                "\nforrtl: severe (29): file not found, unit 1, file C:\\nets\\train.par\n");
  EXPECT_EQ(error.system_error(), ENOENT);
}

TEST(RunTimeErrorReport, NoFirstLineWhenNoSystemCallFailed) {
  RunTimeError error(ErrorNumber::write_to_readonly, 1, "/nets/train.par");
  EXPECT_EQ(error.report(), "forrtl: severe (47): write to READONLY file, unit 1, file /nets/train.par\n");
}

TEST(RunTimeErrorReport, ConsoleUnitsAndEmptyNames) {
  EXPECT_EQ(RunTimeError(ErrorNumber::end_of_file, 5, "CONIN$").report(),
            "forrtl: severe (24): end-of-file during read, unit 5, file CONIN$\n");
  EXPECT_EQ(RunTimeError(ErrorNumber::write_error, 6, "CONOUT$").report(),
            "forrtl: severe (38): error during write, unit 6, file CONOUT$\n");
  // An empty name still leaves the word "file" and the blank after it, so the line ends in a blank
  // before its line feed.
  EXPECT_EQ(RunTimeError(ErrorNumber::file_not_found, 2, "").report(),
            "forrtl: severe (29): file not found, unit 2, file \n");
}

// The finished text must never serve as a printf format: "%d%s" would then read arguments that do
// not exist.
TEST(RunTimeErrorReport, FileNameIsCopiedAsItStands) {
  // Percent signs in a name are no placeholders.
  EXPECT_EQ(RunTimeError(ErrorNumber::open_failure, 12, "/tmp/%d%s 100%").report(),
            "forrtl: severe (30): open failure, unit 12, file /tmp/%d%s 100%\n");
  EXPECT_EQ(RunTimeError(ErrorNumber::open_failure, -3, "x").report(),
            "forrtl: severe (30): open failure, unit -3, file x\n");
}

TEST(RunTimeErrorReport, KeepsItsParts) {
  RunTimeError error(ErrorNumber::read_error, 7, "/nets/error.dat", EIO);
  EXPECT_EQ(error.number(), ErrorNumber::read_error);
  EXPECT_EQ(error.unit(), 7);
  EXPECT_EQ(error.file_name(), "/nets/error.dat");
  EXPECT_EQ(error.severity(), record_io::detail::Severity::severe);
  // The message is the report line without its "forrtl: severe (39): " opening and without the
  // line feed. EIO is kept apart, in system_error().
  EXPECT_EQ(error.message(), "error during read, unit 7, file /nets/error.dat");
}

struct InterruptCase {
  int signal_number;
  const char* event;
};

// Shown by the test runner instead of the bytes of the case.
void PrintTo(const InterruptCase& c, std::ostream* out) { *out << c.event; }

class InterruptEvent : public testing::TestWithParam<InterruptCase> {};

TEST_P(InterruptEvent, ReportLineNamesTheEvent) {
  EXPECT_EQ(record_io::interrupt_event(GetParam().signal_number), GetParam().event);
  // The report is built from the event that interrupt_event returned, so this checks the two
  // functions as a chain.
  EXPECT_EQ(record_io::detail::interrupt_report(record_io::interrupt_event(GetParam().signal_number)),
            std::string("forrtl: error (200): program aborting due to ") + GetParam().event + " event\n");
}

// Without a name function GoogleTest numbers the cases by position, which lets two rows share the
// event "unknown".
INSTANTIATE_TEST_SUITE_P(Signals, InterruptEvent,
                         testing::Values(InterruptCase{SIGINT, "control-C"}, InterruptCase{SIGQUIT, "control-BREAK"},
                                         InterruptCase{SIGHUP, "menu-CLOSE"}, InterruptCase{SIGTERM, "unknown"},
                                         InterruptCase{SIGUSR1, "unknown"}));

// The table's formula would give 0xC00000C8 for number 200. Severity error puts binary 10 on top
// instead: 0x80000000 + 0xC8.
TEST(InterruptReport, IsAnErrorNotASevereOne) {
  EXPECT_EQ(record_io::detail::severity_of(ErrorNumber::program_aborting), record_io::detail::Severity::error);
  // Binary 10 in the top two bits.
  EXPECT_EQ(RunTimeError(ErrorNumber::program_aborting, 0, "control-C").code(), 0x800000C8u);
}

}  // namespace
