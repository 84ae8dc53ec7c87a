#pragma once

#include <cstdint>
#include <string_view>

namespace record_io {

// The numbers of the errors that end a run, as its report line shows them
// and, but for the interrupt's, as its exit status. Unscoped, so that a
// number compares with the status it is; in a namespace of their own, so
// that they are always named as ErrorNumber::end_of_file.
namespace error_numbers {
enum ErrorNumber : int {
  training_diverged = 3,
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
}  // namespace error_numbers
using error_numbers::ErrorNumber;

// The two top bits of an error's 32-bit code; they select the report's
// leading words.
enum class Severity : std::uint32_t { info = 1, error = 2, severe = 3 };

struct ErrorEntry {
  ErrorNumber number;
  Severity severity;
  // As the report writes it, with "%d" standing for the unit number and
  // "%s" for the file name (for 200, "%s" is the event name).
  std::string_view message;
  // Whether a run can end with it, the number then its exit status: not
  // the interrupt, whose status is 128 plus the signal, nor a format that
  // does not fit its items, which every format's check when the program is
  // compiled rules out.
  bool ends_a_run;
};

// Every error the system reports. The record I/O layer raises all of them
// but a diverged training run's, which the training program raises
// itself, through `end_with_error`.
inline constexpr ErrorEntry error_table[] = {
    {ErrorNumber::training_diverged, Severity::error, "training diverged: sumerror is not a number", true},
    {ErrorNumber::permission_denied, Severity::severe, "permission to access file denied, unit %d, file %s", true},
    {ErrorNumber::end_of_file, Severity::severe, "end-of-file during read, unit %d, file %s", true},
    {ErrorNumber::close_error, Severity::severe, "CLOSE error, unit %d, file %s", true},
    {ErrorNumber::file_not_found, Severity::severe, "file not found, unit %d, file %s", true},
    {ErrorNumber::open_failure, Severity::severe, "open failure, unit %d, file %s", true},
    {ErrorNumber::write_error, Severity::severe, "error during write, unit %d, file %s", true},
    {ErrorNumber::read_error, Severity::severe, "error during read, unit %d, file %s", true},
    {ErrorNumber::insufficient_memory, Severity::severe, "insufficient virtual memory", true},
    {ErrorNumber::no_such_device, Severity::severe, "no such device, unit %d, file %s", true},
    {ErrorNumber::file_name_error, Severity::severe, "file name specification error, unit %d, file %s", true},
    {ErrorNumber::write_to_readonly, Severity::severe, "write to READONLY file, unit %d, file %s", true},
    {ErrorNumber::list_syntax_error, Severity::severe, "list-directed I/O syntax error, unit %d, file %s", true},
    {ErrorNumber::infinite_format_loop, Severity::severe, "infinite format loop, unit %d, file %s", false},
    {ErrorNumber::format_type_mismatch, Severity::severe, "format/variable-type mismatch, unit %d, file %s", false},
    {ErrorNumber::input_conversion_error, Severity::severe, "input conversion error, unit %d, file %s", true},
    // A record being written for which no memory can be had.
    {ErrorNumber::record_overflow, Severity::severe, "output statement overflows record, unit %d, file %s", true},
    {ErrorNumber::program_aborting, Severity::error, "program aborting due to %s event", false},
};

Severity severity_of(ErrorNumber number);

// The message of the table; a number the table does not hold is an
// "unknown error", severe.
std::string_view message_template(ErrorNumber number);

// The message without the unit and the file: "end-of-file during read", as
// a checker quotes what would end a run.
std::string_view error_words(ErrorNumber number);

}  // namespace record_io
