#pragma once

#include <atomic>
#include <chrono>
#include <string_view>

namespace record_io::detail {

// Starts the thread that waits for the console interrupt (SIGINT), the
// break (SIGQUIT), the closing of the terminal (SIGHUP) and SIGTERM. It
// writes the report line, disconnects every unit not in the middle of a
// transfer and ends the process with status 128 plus the signal number.
// A signal that the starting process ignores stays ignored. Call it before
// any other thread exists: it blocks those signals in the calling thread,
// and every thread started later inherits that. Later calls do nothing.
//
// Within the stop region the first interrupt only asks for a stop, and the
// handler ends the run itself when the grace period passes before the stop
// is taken, or on a second interrupt.
void start_interrupt_handler();

// "control-C", "control-BREAK", "menu-CLOSE" or "unknown".
const char* interrupt_event_name(int signal_number);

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
