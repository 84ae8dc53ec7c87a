#pragma once

#include <cstdint>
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

}  // namespace record_io::detail
