#include "record_io/memory_check.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include "record_io/checked_size.h"
#include "record_io/detail/run_time_error.h"

namespace record_io {

using detail::RunTimeError;

// Physical memory, and no more than the kernel says is available now, so
// that touching the stores never makes the kernel kill the run.
std::optional<std::size_t> usable_memory() {
  long pages = ::sysconf(_SC_PHYS_PAGES);
  long page_size = ::sysconf(_SC_PAGESIZE);
  std::optional<std::size_t> usable;
  if (pages > 0 && page_size > 0)
    usable = checked_product(static_cast<std::size_t>(pages), static_cast<std::size_t>(page_size));
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::size_t kilobytes = 0;
  while (meminfo >> key >> kilobytes) {
    if (key == "MemAvailable:") {
      std::optional<std::size_t> available = checked_product(kilobytes, std::size_t{1024});
      if (available && (!usable || *available < *usable)) usable = available;
      break;
    }
    meminfo.ignore(256, '\n');
  }
  return usable;
}

void require_memory(std::optional<std::size_t> bytes) {
  std::optional<std::size_t> usable = usable_memory();
  if (!bytes || (usable && *bytes > *usable)) throw RunTimeError(ErrorNumber::insufficient_memory);
}

}  // namespace record_io
