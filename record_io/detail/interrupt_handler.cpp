#include "record_io/detail/interrupt_handler.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "record_io/detail/error_stream.h"
#include "record_io/detail/file_replacement.h"
#include "record_io/detail/new_file.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/detail/unit_table.h"

namespace record_io::detail {
namespace {

constexpr int interrupt_signals[] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};

// The interrupt signals that the run catches. One that the starting process
// set to be ignored (nohup, a background job) stays ignored.
sigset_t caught_signals(bool& any) {
  sigset_t set;
  sigemptyset(&set);
  any = false;
  for (int signal_number : interrupt_signals) {
    struct sigaction current {};
    if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signal_number);
    any = true;
  }
  return set;
}

[[noreturn]] void handle_interrupts(sigset_t set) {
  int signal_number = 0;
  while (sigwait(&set, &signal_number) != 0) {
  }
  // A file being written in place is whole before the run ends.
  hold_in_place_copies();
  write_to_error_stream(interrupt_report(interrupt_event_name(signal_number)));
  units().disconnect_for_interrupt();
  // A new file still half written, by a transfer under way, never outlives
  // the run.
  discard_pending_files();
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
  static std::once_flag started;
  std::call_once(started, [] {
    bool any = false;
    sigset_t set = caught_signals(any);
    if (!any) return;
    // Blocked in every thread, so that only the handler's sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread(handle_interrupts, set).detach();
  });
}

}  // namespace record_io::detail
