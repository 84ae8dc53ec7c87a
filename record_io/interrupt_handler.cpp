/*
 * Turns console and termination signals into an orderly end of the process, carried out on a
 * thread of its own. The signals are blocked first, so they stay pending until that thread takes
 * them with sigwait.
 */
#include "record_io/interrupt_handler.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "record_io/run_time_error.h"
#include "record_io/unit_table.h"

namespace record_io {
namespace {

sigset_t interrupt_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGQUIT);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGTERM);
  return set;
}

// Runs as ordinary thread code, not as a signal handler, so building strings here is allowed. A
// failed sigwait is retried.
[[noreturn]] void handle_interrupts(sigset_t set) {
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  std::string event = interrupt_event_name(signal_number);
  write_to_error_stream(report_line(Severity::error,
                                    static_cast<int>(ErrorNumber::program_aborting),
                                    "program aborting due to " + event + " event") +
                        "\n");
  units().disconnect_for_interrupt();
  // An interrupted run is not a success: 128 plus the signal, as a shell shows it.
  _exit(128 + signal_number);
}

}  // namespace

const char* interrupt_event_name(int signal_number) {
  switch (signal_number) {
    case SIGINT: return "control-C";
    case SIGQUIT: return "control-BREAK";
    case SIGHUP: return "menu-CLOSE";
    default: return "unknown";
  }
}

void start_interrupt_handler() {
  sigset_t set = interrupt_signals();
  // A new thread inherits this mask, so the blocking has to come before the thread starts.
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(handle_interrupts, set).detach();
}

}  // namespace record_io
