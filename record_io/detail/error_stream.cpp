#include "record_io/detail/error_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace record_io::detail {

void write_to_error_stream(const std::string& text) {
  static std::once_flag redirected;
  std::call_once(redirected, [] {
    const char* name = std::getenv("FORT0");
    if (name == nullptr || *name == '\0') return;
    // A file that cannot be opened leaves the reports on the error stream.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return;
    if (fd != STDERR_FILENO) {
      ::dup2(fd, STDERR_FILENO);
      ::close(fd);
    }
  });
  // Both lines of a report in one write, as far as the stream takes them.
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace record_io::detail
