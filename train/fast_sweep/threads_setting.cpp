/*
 * Turns the QV_THREADS environment setting into a thread count.
 */
#include "train/fast_sweep/threads_setting.h"

#include "record_io/environment_setting.h"

namespace train::fast_sweep {

// An absent result becomes 0, so callers cannot distinguish it from an explicit 0.
std::size_t read_threads_setting(std::string_view program) {
  return record_io::read_setting(program, "QV_THREADS", record_io::decimal_count).value_or(0);
}

}  // namespace train::fast_sweep
