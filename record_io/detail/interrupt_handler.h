#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

namespace record_io::detail {

// How an interrupt ends the process.
enum class InterruptEnding {
  with_a_report,  // the programs': the report line, every unit disconnected, 128 plus the signal
  by_the_signal,  // a tool's: no report, the signal's own default action
};

// Starts the thread that waits for the interrupt signals (the list of
// record_io/interrupt_signals.h: the console interrupt, the break, the
// closing of the terminal and SIGTERM). Either ending removes every pending
// new file first. A signal that the starting process ignores stays
// ignored. Call it before any other thread exists: it blocks those signals
// in the calling thread, and every thread started later inherits that.
// Later calls do nothing.
//
// Within the stop region the first interrupt only asks for a stop, and the
// handler ends the run itself when the grace period passes before the stop
// is taken, or on a second interrupt.
void start_interrupt_handler(InterruptEnding ending);

// At the run's end, before its report or exit status: an interrupt that
// has come by then ends the run as interrupts do (and this never returns);
// one that comes later finds the run ended and changes nothing.
void settle_interrupts();

// The stop region's state, one for the run (record_io/stop_request.h).
void enter_stop_region(std::chrono::milliseconds grace);
bool leave_stop_region();
const std::atomic<bool>& stop_request_flag();
// Claims the stop that an interrupt asked for; the signal that asked for
// it. Never returns when the handler has given up waiting and is ending the
// run itself.
int claim_requested_stop();

// Ends the run as an interrupt by `signal_number` does, with `first_line`
// (when not empty) before the report line. Only one end is ever made: a
// caller that comes second waits for the process to end.
[[noreturn]] void end_for_interrupt(int signal_number, std::string_view first_line);

}  // namespace record_io::detail
