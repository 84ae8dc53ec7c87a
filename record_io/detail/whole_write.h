#pragma once

#include <sys/uio.h>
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

// Hands `columns` and CR LF to the system as one record, with one system
// call unless the system takes less; false when a write fails.
inline bool write_record_whole(int descriptor, std::string_view columns) {
  static constexpr char line_end[2] = {'\r', '\n'};
  iovec parts[2] = {{const_cast<char*>(columns.data()), columns.size()},
                    {const_cast<char*>(line_end), sizeof line_end}};
  iovec* part = parts;
  int left = 2;
  if (part->iov_len == 0) {
    ++part;
    --left;
  }
  while (left > 0) {
    ssize_t written = ::writev(descriptor, part, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    auto n = static_cast<std::size_t>(written);
    while (left > 0 && n >= part->iov_len) {
      n -= part->iov_len;
      ++part;
      --left;
    }
    if (left > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + n;
      part->iov_len -= n;
    }
  }
  return true;
}

}  // namespace record_io::detail
