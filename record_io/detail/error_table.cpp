/*
 * Maps each run-time error number to its message template and severity, with no state of its own.
 * The templates are string literals, so the returned views stay valid for the whole run, and their
 * placeholders are still unfilled.
 */
#include "record_io/detail/error_table.h"

namespace record_io::detail {

// In a template that names a unit, ", unit " must directly follow the words, because failure_of
// cuts there: error 29 yields "file not found".
std::string_view message_template(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::permission_denied: return "permission to access file denied, unit %d, file %s";
    case ErrorNumber::end_of_file: return "end-of-file during read, unit %d, file %s";
    case ErrorNumber::close_error: return "CLOSE error, unit %d, file %s";
    case ErrorNumber::file_not_found: return "file not found, unit %d, file %s";
    case ErrorNumber::open_failure: return "open failure, unit %d, file %s";
    case ErrorNumber::write_error: return "error during write, unit %d, file %s";
    case ErrorNumber::read_error: return "error during read, unit %d, file %s";
    case ErrorNumber::insufficient_memory: return "insufficient virtual memory";
    case ErrorNumber::no_such_device: return "no such device, unit %d, file %s";
    case ErrorNumber::file_name_error: return "file name specification error, unit %d, file %s";
    case ErrorNumber::write_to_readonly: return "write to READONLY file, unit %d, file %s";
    case ErrorNumber::list_syntax_error: return "list-directed I/O syntax error, unit %d, file %s";
    case ErrorNumber::infinite_format_loop: return "infinite format loop, unit %d, file %s";
    case ErrorNumber::format_type_mismatch: return "format/variable-type mismatch, unit %d, file %s";
    case ErrorNumber::input_conversion_error: return "input conversion error, unit %d, file %s";
    case ErrorNumber::record_overflow: return "output statement overflows record, unit %d, file %s";
    case ErrorNumber::program_aborting: return "program aborting due to %s event";
  }
  // Reached only by a number without a case above, such as one cast from an int.
  return "unknown error, unit %d, file %s";
}

Severity severity_of(ErrorNumber number) {
  // For example, 24 gives severe (3), while 200 alone gives error (2).
  return number == ErrorNumber::program_aborting ? Severity::error : Severity::severe;
}

}  // namespace record_io::detail
