#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace record_io::detail {

// Hands all of `bytes` to the system, in as many writes as it takes; a
// signal that interrupts a write does not end it. False when a write fails.
inline bool write_whole(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(descriptor, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace record_io::detail
