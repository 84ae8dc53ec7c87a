/*
 * Keeps everything printed through stream() in memory and sends it to descriptor 1 only when
 * write() is called. The constructor first notes whether that descriptor was closed, then occupies
 * the closed ones; overflow() adds a piece whenever the current one is full, and write() walks the
 * pieces with length() telling how much of each counts.
 */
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
  // Asked before the loop, which would make a closed descriptor 1 look open.
  closed_ = closed(STDOUT_FILENO);
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!closed(fd)) continue;
    // The lowest free descriptor is the closed one.
    int null_device = ::open("/dev/null", O_RDWR);
    if (null_device >= 0 && null_device != fd) ::close(null_device);
  }
}

std::size_t StandardOutput::HeldText::length(std::size_t i) const {
  // A new piece starts only when the last is full, so just the last can be short.
  return i + 1 < pieces_.size() ? piece_size : static_cast<std::size_t>(pptr() - pbase());
}

StandardOutput::HeldText::int_type StandardOutput::HeldText::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  // The array stays where it is when the vector grows, so the put pointers set here remain valid.
  char* piece = pieces_.emplace_back(new char[piece_size]).get();
  setp(piece, piece + piece_size);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::optional<std::string> StandardOutput::write() {
  const std::vector<std::unique_ptr<char[]>>& pieces = text_.pieces();
  // Before the test of closed_: a tool that printed nothing succeeds even without a standard
  // output.
  if (pieces.empty()) return std::nullopt;
  if (closed_) return std::strerror(EBADF);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const char* text = pieces[i].get();
    const std::size_t length = text_.length(i);
    for (std::size_t done = 0; done < length;) {
      ssize_t n = ::write(STDOUT_FILENO, text + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::strerror(n < 0 ? errno : EIO);
      // A write may take only part of the text; the loop goes on from there.
      done += static_cast<std::size_t>(n);
    }
  }
  return std::nullopt;
}

}  // namespace toolkit
