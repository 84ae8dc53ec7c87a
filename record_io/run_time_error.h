#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace record_io {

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
  infinite_format_loop = 60,
  format_type_mismatch = 61,
  record_overflow = 66,
  list_syntax_error = 59,
  input_conversion_error = 64,
  program_aborting = 200,
};

enum class Severity : std::uint32_t { info = 1, error = 2, severe = 3 };

// The one way a statement of the layer fails. It is thrown, never returned;
// `run_program` turns it into the report and the exit status.
class RunTimeError : public std::runtime_error {
 public:
  RunTimeError(ErrorNumber number, int unit, std::string file_name,
               int system_error = 0);
  // An error that names no unit ("insufficient virtual memory").
  explicit RunTimeError(ErrorNumber number);

  ErrorNumber number() const { return number_; }
  Severity severity() const;
  // The 32-bit code: the number in the low 16 bits, the severity in the top two.
  std::uint32_t code() const;
  int unit() const { return unit_; }
  const std::string& file_name() const { return file_name_; }
  // errno of the system call that failed, 0 when none did.
  int system_error() const { return system_error_; }
  // The report, one or two lines, each ending with LF.
  std::string report() const;

 private:
  ErrorNumber number_;
  int unit_ = 0;
  std::string file_name_;
  int system_error_ = 0;
};

// The report line "forrtl: <severity> (<number>): <message>" without its line end.
std::string report_line(Severity severity, int number, const std::string& message);

// Writes report lines to the standard error stream; the first report of the
// run reopens that stream on the file FORT0 names, in append mode.
void write_to_error_stream(const std::string& text);

}  // namespace record_io
