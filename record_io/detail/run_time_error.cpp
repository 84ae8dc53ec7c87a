#include "record_io/detail/run_time_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace record_io::detail {
namespace {

// Fills "%d" with the unit number and "%s" with the text, in the order they
// stand; the file name is copied as it is, whatever characters it holds.
std::string fill(std::string_view pattern, int unit, std::string_view text) {
  std::string filled;
  filled.reserve(pattern.size() + text.size() + 12);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        filled += std::to_string(unit);
        ++i;
        continue;
      }
      if (pattern[i + 1] == 's') {
        filled += text;
        ++i;
        continue;
      }
    }
    filled += pattern[i];
  }
  return filled;
}

const char* severity_words(Severity severity) {
  switch (severity) {
    case Severity::info: return "forrtl: info";
    case Severity::error: return "forrtl: error";
    case Severity::severe: return "forrtl: severe";
  }
  return "forrtl: severe";
}

}  // namespace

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
  return "unknown error, unit %d, file %s";
}

Severity severity_of(ErrorNumber number) {
  return number == ErrorNumber::program_aborting ? Severity::error : Severity::severe;
}

RunTimeError::RunTimeError(ErrorNumber number, int unit, std::string file_name, int system_error)
    : std::runtime_error(fill(message_template(number), unit, file_name)),
      number_(number),
      unit_(unit),
      file_name_(std::move(file_name)),
      system_error_(system_error) {}

RunTimeError::RunTimeError(ErrorNumber number)
    : std::runtime_error(std::string(message_template(number))), number_(number) {}

std::uint32_t RunTimeError::code() const {
  return (static_cast<std::uint32_t>(severity()) << 30) | static_cast<std::uint32_t>(number_);
}

std::string RunTimeError::message() const { return fill(message_template(number_), unit_, file_name_); }

std::string report_line(Severity severity, int number, const std::string& message) {
  return std::string(severity_words(severity)) + " (" + std::to_string(number) + "): " + message;
}

std::string RunTimeError::report() const {
  std::string text;
  // The first line only when a system call failed: its own description.
  if (system_error_ != 0) text += std::string("forrtl: ") + std::strerror(system_error_) + "\n";
  text += report_line(severity(), static_cast<int>(number_), message()) + "\n";
  return text;
}

std::string interrupt_report(std::string_view event_name) {
  constexpr ErrorNumber number = ErrorNumber::program_aborting;
  return report_line(severity_of(number), static_cast<int>(number),
                     fill(message_template(number), 0, event_name)) +
         "\n";
}

void write_to_error_stream(const std::string& text) {
  static std::once_flag redirected;
  std::call_once(redirected, [] {
    const char* name = std::getenv("FORT0");
    if (name == nullptr || *name == '\0') return;
    // A file that cannot be opened leaves the reports on the error stream.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return;
    if (fd != STDERR_FILENO) {
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  });
  // Both lines of a report in one write, as far as the stream takes them.
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace record_io::detail
