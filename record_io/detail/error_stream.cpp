#include "record_io/detail/error_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "record_io/detail/whole_write.h"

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
  // Both lines of a report in one write, as far as the stream takes them; a
  // stream that refuses them leaves nothing more to be done.
  write_whole(STDERR_FILENO, text);
}

}  // namespace record_io::detail
