#include "record_io/program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <new>
#include <string>
#include <system_error>

#include "record_io/detail/error_stream.h"
#include "record_io/detail/interrupt_handler.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/detail/unit_table.h"

namespace record_io {

using detail::RunTimeError;
using detail::start_interrupt_handler;
using detail::units;
using detail::write_to_error_stream;

namespace {

int exit_status(const RunTimeError& error) {
  // The process keeps the low 8 bits of the 32-bit code: the error number.
  return static_cast<int>(error.code() & 0xFFu);
}

int end_with(const RunTimeError& error) {
  detail::settle_interrupts();
  write_to_error_stream(error.report());
  try {
    units().disconnect_all();
  } catch (...) {
    // Already ending with a report; a failing close adds nothing.
  }
  return exit_status(error);
}

// Thrown by `end_with_error` and `end_with_status`; carries its report
// line and exit status.
struct ErrorStop {
  int number;
  std::string line;
};

// A closed standard descriptor would be taken by the first file the run
// opens, and every report, prompt or echo would then land in that file.
void open_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is the closed one.
    int null_device = ::open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != fd) ::close(null_device);
  }
}

}  // namespace

void end_with_error(ErrorNumber number) {
  const std::string message(message_template(number));
  throw ErrorStop{number, detail::report_line(severity_of(number), number, message) + "\n"};
}

void end_with_status(int status, std::string_view line) { throw ErrorStop{status, std::string(line) + "\n"}; }

void set_floating_point_environment() {
  // The default environment: every exception masked, round to nearest, and
  // no flushing of denormal values to zero.
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
  fedisableexcept(FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
}

int run_program(void (*statements)()) {
  open_closed_standard_descriptors();
  set_floating_point_environment();
  // A closed pipe on the console, and a file grown to the file-size limit,
  // are failing writes, reported like any other.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  try {
    start_interrupt_handler(detail::InterruptEnding::with_a_report);
  } catch (const std::system_error&) {
    // No thread to be had: a memory or a process limit.
    return end_with(RunTimeError(ErrorNumber::insufficient_memory));
  }
  try {
    statements();
    units().disconnect_all();
  } catch (const RunTimeError& error) {
    return end_with(error);
  } catch (const std::bad_alloc&) {
    return end_with(RunTimeError(ErrorNumber::insufficient_memory));
  } catch (const ErrorStop& stop) {
    detail::settle_interrupts();
    write_to_error_stream(stop.line);
    try {
      units().disconnect_all();
    } catch (const RunTimeError& error) {
      return end_with(error);
    }
    return stop.number;
  }
  detail::settle_interrupts();
  return 0;
}

}  // namespace record_io
