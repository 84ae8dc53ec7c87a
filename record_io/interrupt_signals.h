#pragma once

#include <signal.h>

#include <array>
#include <string_view>

namespace record_io {

// A signal that interrupts a run: its name, as the docs give it, and the
// event that the report line names ("program aborting due to control-C
// event").
struct InterruptSignal {
  int number;
  std::string_view name;
  std::string_view event;
};

// The signals that the programs and the tools catch, each once. A run ends
// on one with 128 plus its number (during training after keeping its
// weights in StoppedWeights.dat); the docs' exit-status tables have a row
// for each.
inline constexpr std::array<InterruptSignal, 4> interrupt_signals{{
    {SIGINT, "SIGINT", "control-C"},
    {SIGQUIT, "SIGQUIT", "control-BREAK"},
    {SIGHUP, "SIGHUP", "menu-CLOSE"},
    {SIGTERM, "SIGTERM", "unknown"},
}};

// The event of `signal_number`: "unknown" for a signal that is not in the
// list.
constexpr std::string_view interrupt_event(int signal_number) {
  for (const InterruptSignal& s : interrupt_signals)
    if (s.number == signal_number) return s.event;
  return "unknown";
}

// Starts the thread that waits for the interrupt signals in a tool that
// runs outside `run_program` (which starts it for the programs). On an
// interrupt it removes every new file not yet in place (NewFileSet), lets
// none take its name afterwards, does the tool's work
// (set_tool_interrupt_work), and ends the process by the signal itself,
// as the signal's default action would, with no report. A signal that the
// starting process ignores stays ignored. Call it before any other thread
// exists; false when no thread can be had, and the signals then keep their
// default action.
bool start_tool_interrupt_handler();

// Work that a tool does on an interrupt before the signal ends it, such as
// cancelling the jobs it asked a batch scheduler to run: the handler's
// thread runs it once, after every new file not yet in place is removed
// (so that none takes its name while it runs) and before the signal's own
// ending. The tool's other threads go on meanwhile, and only their new
// files wait. Nothing happens in the programs' ending; the work set last
// is the one run.
void set_tool_interrupt_work(void (*work)());

}  // namespace record_io
