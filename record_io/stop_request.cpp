/*
 * Passes the stop region calls on to the interrupt handler's state, and ends the run once a
 * requested stop is taken.
 */
#include "record_io/stop_request.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "record_io/detail/interrupt_handler.h"
#include "record_io/detail/run_time_error.h"

namespace record_io {

void enter_stop_region(std::chrono::milliseconds grace) { detail::enter_stop_region(grace); }

const std::atomic<bool>& stop_request() { return detail::stop_request_flag(); }

bool leave_stop_region() { return detail::leave_stop_region(); }

// The line joins `failed` and the description directly, so `failed` must bring its own separator.
// Failures of `keep` other than the two caught here leave this function before the run is ended.
void take_stop(const std::function<std::string()>& keep, std::string_view failed) {
  const int signal_number = detail::claim_requested_stop();
  std::string line;
  try {
    line = keep();
  } catch (const detail::RunTimeError& error) {
    // The system's own words where a system call failed; the layer's
    // message where none did.
    line = std::string(failed) + (error.system_error() != 0 ? std::strerror(error.system_error()) : error.message());
  } catch (const std::bad_alloc&) {
    line = std::string(failed) + std::strerror(ENOMEM);
  }
  detail::end_for_interrupt(signal_number, line);
}

}  // namespace record_io
