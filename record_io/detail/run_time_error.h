#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace record_io::detail {

// The error numbers of the run-time error table.
enum class ErrorNumber : int {
  permission_denied = 9,
  end_of_file = 24,
  close_error = 28,
  file_not_found = 29,
  open_failure = 30,
  write_error = 38,
  read_error = 39,
  insufficient_memory = 41,
  no_such_device = 42,
  file_name_error = 43,
  write_to_readonly = 47,
  list_syntax_error = 59,
  infinite_format_loop = 60,
  format_type_mismatch = 61,
  input_conversion_error = 64,
  record_overflow = 66,
  program_aborting = 200,
};

// The two top bits of an error's 32-bit code; they select the report's
// leading words.
enum class Severity : std::uint32_t { info = 1, error = 2, severe = 3 };

Severity severity_of(ErrorNumber number);

// The message of the error table as the report writes it, with "%d" standing
// for the unit number and "%s" for the file name (for 200, "%s" is the
// event name).
std::string_view message_template(ErrorNumber number);

// The one way a statement of the layer fails. It is thrown, never returned;
// `run_program` turns it into the report and the exit status.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(ErrorNumber number, int unit, std::string file_name, int system_error = 0);
  // An error that names no unit ("insufficient virtual memory").
  explicit RunTimeError(ErrorNumber number);

  ErrorNumber number() const { return number_; }
  Severity severity() const { return severity_of(number_); }
  // The error number in the low 16 bits, the severity in the top two.
  std::uint32_t code() const;
  int unit() const { return unit_; }
  const std::string& file_name() const { return file_name_; }
  // errno of the system call that failed, 0 when none did.
  int system_error() const { return system_error_; }
  // The message of the table with the unit and the file name filled in.
  std::string message() const;
  // The whole report: "forrtl: <system's description>" when a system call
  // failed, then the report line; each line ends with LF.
  std::string report() const;

 private:
  ErrorNumber number_;
  int unit_ = 0;
  std::string file_name_;
  int system_error_ = 0;
};

// The report line "forrtl: <severity> (<number>): <message>" without its
// line end.
std::string report_line(Severity severity, int number, const std::string& message);

// The report line of an interrupt, with its line end:
// "forrtl: error (200): program aborting due to <event> event".
std::string interrupt_report(std::string_view event_name);

// Writes report lines to the standard error stream; the first report of the
// run reopens that stream on the file FORT0 names, in append mode.
void write_to_error_stream(const std::string& text);

}  // namespace record_io::detail
