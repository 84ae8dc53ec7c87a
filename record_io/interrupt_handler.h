#pragma once

namespace record_io {

// Starts the thread that waits for the console interrupt (SIGINT), the
// break (SIGQUIT), the closing of the terminal (SIGHUP) and SIGTERM. It
// writes the report line, disconnects every unit not in the middle of a
// transfer and ends the process with status 128 plus the signal number.
// Call it before any other thread exists: it blocks those signals for the
// whole process.
void start_interrupt_handler();

// "control-C", "control-BREAK", "menu-CLOSE" or "unknown".
const char* interrupt_event_name(int signal_number);

}  // namespace record_io
