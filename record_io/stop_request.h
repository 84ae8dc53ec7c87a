#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace record_io {

// A region of the run in which an interrupt asks for a stop at the next
// safe point instead of ending the run at once. The run reads
// `stop_request()` at its safe points and takes the stop at the first one
// that finds it set. The interrupt still ends the run as it does outside
// the region when no safe point takes the stop within the grace period
// (the program blocked in a transfer, say), and at once on a second
// interrupt at any time. One state, changed by the program and by the
// interrupt handler alike, decides whether an interrupt is a stop or ends
// the run at once: never both, never neither.
//
// The region is entered once, on the program's own thread, within
// `run_program`.
void enter_stop_region(std::chrono::milliseconds grace);

// Set once an interrupt has asked for a stop: the one load a safe point
// makes.
const std::atomic<bool>& stop_request();

// Leaves the region: after it an interrupt ends the run at once, as before
// the region. False when an interrupt has asked for a stop first: the
// caller stands at a safe point and takes the stop.
bool leave_stop_region();

// Takes the stop that an interrupt asked for, at a safe point. `keep`
// keeps what the run has reached and gives the line that says so; where a
// statement in it fails, the line is `failed` followed by the system's
// description of the error instead. The line goes where the reports go,
// and the run then ends as the interrupt ends a run: its report line,
// every unit disconnected, 128 plus the signal as the exit status.
[[noreturn]] void take_stop(const std::function<std::string()>& keep, std::string_view failed);

}  // namespace record_io
