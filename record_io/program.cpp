#include "record_io/program.h"

#include <cfenv>
#include <csignal>
#include <new>

#include "record_io/detail/interrupt_handler.h"
#include "record_io/detail/error_stream.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/detail/unit_table.h"

namespace record_io {

using detail::ErrorNumber;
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
  write_to_error_stream(error.report());
  try {
    units().disconnect_all();
  } catch (...) {
    // Already ending with a report; a failing close adds nothing.
  }
  return exit_status(error);
}

}  // namespace

void set_floating_point_environment() {
  // The default environment: every exception masked, round to nearest, and
  // no flushing of denormal values to zero.
  std::fesetenv(FE_DFL_ENV);
  std::fesetround(FE_TONEAREST);
  fedisableexcept(FE_ALL_EXCEPT);
  std::feclearexcept(FE_ALL_EXCEPT);
}

int run_program(void (*statements)()) {
  set_floating_point_environment();
  // A closed pipe on the console is a failing write, reported like any other.
  std::signal(SIGPIPE, SIG_IGN);
  start_interrupt_handler();
  try {
    statements();
    units().disconnect_all();
  } catch (const RunTimeError& error) {
    return end_with(error);
  } catch (const std::bad_alloc&) {
    return end_with(RunTimeError(ErrorNumber::insufficient_memory));
  }
  return 0;
}

}  // namespace record_io
