/*
 * Holds a file's place as an open directory plus one entry name, so a renamed path or a changed
 * working directory does not move it. resolved follows symbolic links one by one through of_path
 * until it meets the open file itself. Each object owns its descriptor; -1 marks one moved from.
 */
#include "record_io/detail/file_place.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <utility>

namespace record_io::detail {
namespace {

// As many links as the system follows in one name.
constexpr int link_limit = 40;

}  // namespace

std::optional<FilePlace> FilePlace::of_path(int base, std::string_view path) {
  std::size_t slash = path.rfind('/');
  // The slash stays with the directory, so "/f" gives "/" and "f", not an empty path.
  std::string directory = slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
  std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
  // A name that ends in '/', ".." or "." is a directory, never the file.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  int fd = ::openat(base, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  return FilePlace(fd, std::move(name));
}

std::optional<FilePlace> FilePlace::of_name(std::string_view name) { return of_path(AT_FDCWD, name); }

FilePlace::FilePlace(FilePlace&& other) noexcept
    : directory_(std::exchange(other.directory_, -1)), name_(std::move(other.name_)) {}

FilePlace& FilePlace::operator=(FilePlace&& other) noexcept {
  if (this != &other) {
    if (directory_ >= 0) ::close(directory_);
    directory_ = std::exchange(other.directory_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

FilePlace::~FilePlace() {
  if (directory_ >= 0) ::close(directory_);
}

std::optional<FilePlace> FilePlace::resolved(const struct stat& open_file) const {
  // The walk closes directories as it moves on, so it starts from a duplicate.
  int directory = ::fcntl(directory_, F_DUPFD_CLOEXEC, 0);
  if (directory < 0) return std::nullopt;
  FilePlace place(directory, name_);
  // The 41 passes allow 40 links and a last look at the file; a cycle of links ends with nothing.
  for (int links = 0; links <= link_limit; ++links) {
    struct stat entry {};
    if (::fstatat(place.directory_, place.name_.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    if (!S_ISLNK(entry.st_mode)) {
      if (entry.st_dev != open_file.st_dev || entry.st_ino != open_file.st_ino) return std::nullopt;
      return place;
    }
    char target[PATH_MAX];
    ssize_t length = ::readlinkat(place.directory_, place.name_.c_str(), target, sizeof target);
    // readlinkat cuts a long target silently, so a full buffer counts as cut.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    // A relative target starts at the link's own directory; an absolute one ignores it.
    std::optional<FilePlace> next =
        of_path(place.directory_, std::string_view(target, static_cast<std::size_t>(length)));
    if (!next) return std::nullopt;
    place = std::move(*next);
  }
  return std::nullopt;
}

}  // namespace record_io::detail
