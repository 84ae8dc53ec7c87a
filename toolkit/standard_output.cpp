#include "toolkit/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace toolkit {
namespace {

bool closed(int fd) { return ::fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

}  // namespace

StandardOutput::StandardOutput() {
  closed_ = closed(STDOUT_FILENO);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!closed(fd)) continue;
    // The lowest free descriptor is the closed one.
    int null_device = ::open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != fd) ::close(null_device);
  }
}

std::optional<std::string> StandardOutput::write() {
  const std::string text = text_.str();
  if (text.empty()) return std::nullopt;
  if (closed_) return std::strerror(EBADF);
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace toolkit
