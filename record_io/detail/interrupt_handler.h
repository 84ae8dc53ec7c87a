#pragma once

namespace record_io::detail {

// Starts the thread that waits for the console interrupt (SIGINT), the
// break (SIGQUIT), the closing of the terminal (SIGHUP) and SIGTERM. It
// writes the report line, disconnects every unit not in the middle of a
// transfer and ends the process with status 128 plus the signal number.
// A signal that the starting process ignores stays ignored. Call it before
// any other thread exists: it blocks those signals in the calling thread,
// and every thread started later inherits that. Later calls do nothing.
void start_interrupt_handler();

// "control-C", "control-BREAK", "menu-CLOSE" or "unknown".
const char* interrupt_event_name(int signal_number);

}  // namespace record_io::detail
