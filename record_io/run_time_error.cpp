/*
 * Turns a failed statement into report text and sends that text to standard error. A RunTimeError
 * keeps the number, unit, file and errno; severity and 32-bit code are derived from the number on
 * request. report() joins an optional system line to the line from report_line(), and the caller
 * passes the result to write_to_error_stream(), whose first call settles where reports go.
 */
#include "record_io/run_time_error.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace record_io {
namespace {

// The message of every run-time error; "%d, file %s" is filled with the
// unit and its file's full path.
const char* message_text(ErrorNumber number) {
  switch (number) {
    case ErrorNumber::permission_denied: return "permission to access file denied";
    case ErrorNumber::end_of_file: return "end-of-file during read";
    case ErrorNumber::close_error: return "CLOSE error";
    case ErrorNumber::file_not_found: return "file not found";
    case ErrorNumber::open_failure: return "open failure";
    case ErrorNumber::write_error: return "error during write";
    case ErrorNumber::read_error: return "error during read";
    case ErrorNumber::insufficient_memory: return "insufficient virtual memory";
    case ErrorNumber::no_such_device: return "no such device";
    case ErrorNumber::file_name_error: return "file name specification error";
    case ErrorNumber::write_to_readonly: return "write to READONLY file";
    case ErrorNumber::infinite_format_loop: return "infinite format loop";
    case ErrorNumber::format_type_mismatch: return "format/variable-type mismatch";
    case ErrorNumber::record_overflow: return "output statement overflows record";
    case ErrorNumber::list_syntax_error: return "list-directed I/O syntax error";
    case ErrorNumber::input_conversion_error: return "input conversion error";
    case ErrorNumber::program_aborting: return "program aborting due to";
  }
  // Reached when an integer cast to ErrorNumber matches no enumerator, as the driver's "fail U N"
  // can produce.
  return "unknown error";
}

const char* severity_words(Severity severity) {
  switch (severity) {
    case Severity::info: return "forrtl: info";
    case Severity::error: return "forrtl: error";
    case Severity::severe: return "forrtl: severe";
  }
  return "forrtl: severe";
}

std::string message(const RunTimeError& error) {
  std::string text = message_text(error.number());
  // Insufficient memory belongs to no unit, so its report would otherwise end in a meaningless
  // unit 0 and an empty file name.
  if (error.number() != ErrorNumber::insufficient_memory)
    text += ", unit " + std::to_string(error.unit()) + ", file " + error.file_name();
  return text;
}

}  // namespace

// what() gives only the bare message; unit and file appear only in report().
RunTimeError::RunTimeError(ErrorNumber number, int unit, std::string file_name, int system_error)
    : std::runtime_error(message_text(number)),
      number_(number),
      unit_(unit),
      file_name_(std::move(file_name)),
      system_error_(system_error) {}

RunTimeError::RunTimeError(ErrorNumber number)
    : std::runtime_error(message_text(number)), number_(number) {}

Severity RunTimeError::severity() const {
  return number_ == ErrorNumber::program_aborting ? Severity::error : Severity::severe;
}

std::uint32_t RunTimeError::code() const {
  // Severe is 3, so error 41 gives 0xC0000029; program_aborting gives 0x800000C8. Numbers must
  // stay below 2^30 to leave the severity bits intact.
  return (static_cast<std::uint32_t>(severity()) << 30) | static_cast<std::uint32_t>(number_);
}

std::string report_line(Severity severity, int number, const std::string& text) {
  return std::string(severity_words(severity)) + " (" + std::to_string(number) + "): " + text;
}

std::string RunTimeError::report() const {
  std::string text;
  // The first line, only when a system call failed.
  if (system_error_ != 0) text += std::string("forrtl: ") + std::strerror(system_error_) + "\n";
  text += report_line(severity(), static_cast<int>(number_), message(*this)) + "\n";
  return text;
}

void write_to_error_stream(const std::string& text) {
  // FORT0 is consulted once, even if opening its file fails; reports then stay on the inherited
  // standard error.
  static std::once_flag redirected;
  std::call_once(redirected, [] {
    const char* name = std::getenv("FORT0");
    if (name == nullptr || *name == '\0') return;
    int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return;
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
  });
  std::size_t done = 0;
  // A write may take only part of the text, so the loop resumes at the first unwritten byte.
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A failing error stream has nowhere to report to, so the remaining text is dropped and the
    // run can still end.
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace record_io
