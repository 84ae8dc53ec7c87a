#include "train/fast_sweep/machine_load.h"

#include <unistd.h>

#include <fstream>
#include <limits>
#include <string>
#include <string_view>

#include "record_io/environment_setting.h"

namespace train::fast_sweep {

std::optional<std::size_t> runnable_threads(const std::string& root) {
  std::ifstream file(root + (root.empty() || root.back() == '/' ? "" : "/") + "proc/loadavg");
  // "0.52 0.58 0.59 3/1201 4242": three load averages, then running/existing.
  std::string one, five, fifteen, threads;
  if (!(file >> one >> five >> fifteen >> threads)) return std::nullopt;
  const std::size_t slash = threads.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<std::size_t> running = record_io::decimal_count(std::string_view(threads).substr(0, slash));
  // A count too large for a size is none the kernel can have written.
  if (running == std::numeric_limits<std::size_t>::max()) return std::nullopt;
  return running;
}

std::size_t free_cpus(std::size_t own) {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  const std::size_t cpus = online > 0 ? static_cast<std::size_t>(online) : 1;
  const std::optional<std::size_t> running = runnable_threads("/");
  if (!running) return cpus;
  // The count holds this process's threads that run or spin at this moment:
  // at most its own.
  const std::size_t others = *running > own ? *running - own : 0;
  return others < cpus ? cpus - others : 0;
}

}  // namespace train::fast_sweep
