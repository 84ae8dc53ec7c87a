#include "record_io/detail/interrupt_handler.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "record_io/detail/error_stream.h"
#include "record_io/detail/file_replacement.h"
#include "record_io/detail/new_file.h"
#include "record_io/detail/run_time_error.h"
#include "record_io/detail/unit_table.h"
#include "record_io/interrupt_signals.h"

namespace record_io::detail {
namespace {

// How the process ends on an interrupt: the programs' way (the report, 128
// plus the signal) or a tool's (by the signal itself).
std::atomic<InterruptEnding> ending_kind{InterruptEnding::with_a_report};

// Where the run stands for an interrupt. Outside the stop region an
// interrupt ends the run at once; inside it, it asks for a stop, which the
// program then claims at a safe point, unless the handler gives up first.
// Each move from `stoppable` or `requested` is one compare-and-swap, so the
// program and the handler never both decide.
enum RegionState : int { outside, stoppable, requested, claimed, given_up };

std::atomic<int> region_state{outside};
// Whether the run has ended, by its own end or by an interrupt: one
// compare-and-swap decides, so that an interrupt that comes at the end is
// either the run's end or none.
enum RunEnd : int { running, ended_by_the_run, ended_by_an_interrupt };
std::atomic<int> run_end{running};
sigset_t caught_set;
std::atomic<bool> request_flag{false};
std::atomic<int> requesting_signal{0};
std::atomic<std::int64_t> grace_nanoseconds{0};
// A tool's work before its end (set_tool_interrupt_work).
std::atomic<void (*)()> tool_work{nullptr};

// The interrupt signals that the run catches. One that the starting process
// set to be ignored (nohup, a background job) stays ignored.
sigset_t caught_signals(bool& any) {
  sigset_t set;
  sigemptyset(&set);
  any = false;
  for (const InterruptSignal& s : interrupt_signals) {
    struct sigaction current {};
    if (sigaction(s.number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, s.number);
    any = true;
  }
  return set;
}

std::int64_t monotonic_nanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// timeout(1) sends its signal twice at once, to the run and to the run's
// process group, and batch schedulers may do the same: the same signal
// from the same process within this time is one interrupt, not a second.
// A signal from the terminal (control-C) always counts.
constexpr std::int64_t repeat_nanoseconds = 1'000'000'000;

struct Interrupt {
  int signal_number = 0;
  bool from_a_process = false;  // sent by kill(2) and the like
  pid_t sender = 0;
  std::int64_t at = 0;
};

bool repeats(const Interrupt& later, const Interrupt& first) {
  return later.signal_number == first.signal_number && later.from_a_process && first.from_a_process &&
         later.sender == first.sender && later.at - first.at < repeat_nanoseconds;
}

Interrupt interrupt_from(const siginfo_t& info) {
  return {info.si_signo, info.si_code <= 0, info.si_pid, monotonic_nanoseconds()};
}

Interrupt next_interrupt(const sigset_t& set) {
  siginfo_t info{};
  while (sigwaitinfo(&set, &info) <= 0) {
  }
  return interrupt_from(info);
}

// The next interrupt that is not a repeat of the first.
void wait_for_another(const sigset_t& set, const Interrupt& first) {
  while (repeats(next_interrupt(set), first)) {
  }
}

// After a stop was asked for: returns when the run is to end as the
// interrupt ends it, on a second interrupt or when the grace period passes
// before the program claims the stop. Once the program has claimed it, the
// program ends the run, and only a second interrupt comes first.
void wait_for_the_stop(const sigset_t& set, const Interrupt& first) {
  const std::int64_t deadline = first.at + grace_nanoseconds.load(std::memory_order_relaxed);
  for (;;) {
    std::int64_t left = deadline - monotonic_nanoseconds();
    if (left < 0) left = 0;
    const timespec wait{static_cast<time_t>(left / 1'000'000'000LL), static_cast<long>(left % 1'000'000'000LL)};
    siginfo_t info{};
    if (sigtimedwait(&set, &info, &wait) > 0) {
      if (repeats(interrupt_from(info), first)) continue;
      return;
    }
    if (errno == EINTR) continue;
    int expected = requested;
    if (region_state.compare_exchange_strong(expected, given_up)) return;
    wait_for_another(set, first);
    return;
  }
}

// Never returns: the handler is ending the run.
[[noreturn]] void wait_for_the_end() {
  for (;;) pause();
}

// Never unlocked: whoever comes second waits for the process to end.
void take_the_end() {
  static std::mutex* const ending = new std::mutex;
  ending->lock();
}

// A tool's end: no report, and the status that the signal's default action
// gives, a core dump included where that is its action.
[[noreturn]] void end_by_the_signal(int signal_number) {
  take_the_end();
  // A new file not yet in place never outlives the process, and none takes
  // its name after this.
  discard_pending_files();
  if (void (*work)() = tool_work.load()) work();
  ::signal(signal_number, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  // Blocked in every other thread: it reaches this one.
  pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  _exit(128 + signal_number);
}

[[noreturn]] void handle_interrupts(sigset_t set) {
  const Interrupt first = next_interrupt(set);
  // The run has ended by itself: the process is on its way out.
  int still_running = running;
  if (!run_end.compare_exchange_strong(still_running, ended_by_an_interrupt)) wait_for_the_end();
  requesting_signal.store(first.signal_number, std::memory_order_relaxed);
  int expected = stoppable;
  if (region_state.compare_exchange_strong(expected, requested)) {
    request_flag.store(true, std::memory_order_relaxed);
    wait_for_the_stop(set, first);
  }
  if (ending_kind.load() == InterruptEnding::by_the_signal) end_by_the_signal(first.signal_number);
  end_for_interrupt(first.signal_number, {});
}

}  // namespace

void start_interrupt_handler(InterruptEnding ending) {
  static std::once_flag started;
  std::call_once(started, [ending] {
    ending_kind.store(ending);
    bool any = false;
    sigset_t set = caught_signals(any);
    if (!any) return;
    caught_set = set;
    // Blocked in every thread, so that only the handler's sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    try {
      std::thread(handle_interrupts, set).detach();
    } catch (...) {
      // No thread: the signals keep their default action.
      pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
      sigemptyset(&caught_set);
      throw;
    }
  });
}

void settle_interrupts() {
  // An interrupt that has come but is not yet taken is the run's end.
  sigset_t pending;
  if (sigpending(&pending) == 0)
    for (const InterruptSignal& s : interrupt_signals)
      if (sigismember(&caught_set, s.number) == 1 && sigismember(&pending, s.number) == 1) wait_for_the_end();
  int end = running;
  if (!run_end.compare_exchange_strong(end, ended_by_the_run) && end == ended_by_an_interrupt) wait_for_the_end();
}

void enter_stop_region(std::chrono::milliseconds grace) {
  grace_nanoseconds.store(std::chrono::nanoseconds(grace).count(), std::memory_order_relaxed);
  region_state.store(stoppable);
}

bool leave_stop_region() {
  int expected = stoppable;
  if (region_state.compare_exchange_strong(expected, outside)) return true;
  if (expected == given_up) wait_for_the_end();
  return false;
}

const std::atomic<bool>& stop_request_flag() { return request_flag; }

int claim_requested_stop() {
  int expected = requested;
  if (!region_state.compare_exchange_strong(expected, claimed)) wait_for_the_end();
  return requesting_signal.load(std::memory_order_relaxed);
}

void end_for_interrupt(int signal_number, std::string_view first_line) {
  take_the_end();
  // A file being written in place is whole before the run ends.
  hold_in_place_copies();
  std::string text;
  if (!first_line.empty()) text.append(first_line).append("\n");
  write_to_error_stream(text + interrupt_report(interrupt_event(signal_number)));
  units().disconnect_for_interrupt();
  // A new file still half written, by a transfer under way, never outlives
  // the run.
  discard_pending_files();
  // An interrupted run is not a success: 128 plus the signal, as a shell shows it.
  _exit(128 + signal_number);
}

}  // namespace record_io::detail

namespace record_io {

bool start_tool_interrupt_handler() {
  try {
    detail::start_interrupt_handler(detail::InterruptEnding::by_the_signal);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

void set_tool_interrupt_work(void (*work)()) { detail::tool_work.store(work); }

}  // namespace record_io
