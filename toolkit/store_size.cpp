/*
 * Turns a byte count into readable words and judges whether a run's stores fit the memory at hand.
 * store_verdict() tries its cases from worst to mildest and returns at the first that holds, with
 * size_text() giving the figures in its messages.
 */
#include "toolkit/store_size.h"

#include <cstdio>
#include <iterator>

#include "toolkit/error_words.h"

namespace toolkit {

std::string size_text(std::size_t bytes) {
  static constexpr const char* units[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  double size = static_cast<double>(bytes);
  std::size_t unit = 0;
  // 5600000000 bytes are divided three times, to 5.215, and show as "5.22 GiB". The bound on
  // `unit` stops at the last unit.
  for (; size >= 1024 && unit + 1 < std::size(units); ++unit) size /= 1024;
  if (unit == 0) return std::to_string(bytes) + " bytes";
  char text[32];
  // Fewer decimals as the size grows keep three digits: 1.50 KiB, 15.0 KiB, 150 KiB.
  std::snprintf(text, sizeof text, size >= 100 ? "%.0f %s" : size >= 10 ? "%.1f %s" : "%.2f %s", size, units[unit]);
  return text;
}

std::optional<StoreVerdict> store_verdict(const std::string& program, const std::string& row,
                                          std::optional<std::size_t> need, const UsableMemory& memory) {
  using record_io::ErrorNumber;
  const std::string stops =
      program + " stops with " + quoted_words(ErrorNumber::insufficient_memory) + " before it reads a " + row;
  // Comes before the test for known memory, since a count that overflows fits no machine.
  if (!need)
    return StoreVerdict{Severity::error, "the stores of these counts take more bytes than a machine can address: " +
                                             stops + "; lower the counts"};
  if (!memory.bytes) return std::nullopt;
  const std::string have = size_text(*memory.bytes) + " of memory " +
                           (memory.given ? std::string("that --memory gives") : "this machine can give a run now");
  if (*need > *memory.bytes)
    return StoreVerdict{Severity::error, "the stores of these counts take " + size_text(*need) + ", more than the " +
                                             have + ": " + stops + "; lower the counts, or run " + program +
                                             " where more memory is free"};
  // Halving the memory, not doubling the need, cannot overflow. With 8 GiB usable, a need of 9 GiB
  // was refused above, 5 GiB warns and exactly 4 GiB passes.
  if (*need > *memory.bytes / 2)
    return StoreVerdict{Severity::warning,
                        "the stores of these counts take " + size_text(*need) + ", more than half of the " + have +
                            ": the run leaves little memory to the rest of the machine, and " + program +
                            " stops with " + quoted_words(ErrorNumber::insufficient_memory) +
                            " if less is free when it starts"};
  return std::nullopt;
}

}  // namespace toolkit
