/*
 * Reads a file into a string through POSIX calls, 64 KiB at a time, and leaves the reason for a
 * failure in errno. A separate check by stat tells a FIFO without opening it, so it can come
 * before the read.
 */
#include "toolkit/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace toolkit {
namespace {

constexpr std::size_t largest_file = std::size_t{1} << 30;

}  // namespace

std::optional<std::string> file_bytes(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  // A regular file's size is known: its bytes take no more room than that.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && static_cast<std::size_t>(status.st_size) <= largest_file)
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  char buffer[65536];
  int error = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    // Tested before the append, so the string never grows past the limit: exactly 1 GiB passes,
    // one byte more does not.
    if (n > 0 && bytes.size() + static_cast<std::size_t>(n) > largest_file) error = EFBIG;
    if (n <= 0 || error != 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (error == 0) return bytes;
  // Set after the close, which may change errno.
  errno = error;
  return std::nullopt;
}

bool is_fifo(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

}  // namespace toolkit
