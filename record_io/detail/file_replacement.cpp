#include "record_io/detail/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "record_io/detail/whole_write.h"

namespace record_io::detail {
namespace {

// Held for the whole of a copy in place; the interrupt handler takes it and
// keeps it.
std::mutex& in_place_copy_mutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

// Room on the disk for `size` bytes of the file, without changing it. A file
// system that cannot reserve space (EOPNOTSUPP) is written without.
bool reserve_space(int descriptor, off_t size) {
  if (size == 0) return true;
  int reserved;
  do {
    reserved = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (reserved != 0 && errno == EINTR);
  return reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// The path of the file itself, symbolic links resolved, checked to be the
// very file open on `descriptor`; empty when it cannot be told.
std::string resolved_path(int descriptor, const struct stat& open_file) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  char path[PATH_MAX];
  ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return {};
  path[length] = '\0';
  struct stat named {};
  if (::stat(path, &named) != 0 || named.st_dev != open_file.st_dev || named.st_ino != open_file.st_ino)
    return {};
  return path;
}

// A directory marked append-only or immutable would take the new file but
// refuse to rename or remove it, so that every run left one behind.
bool directory_keeps_its_files(const std::string& directory) {
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  ::close(fd);
  return marked;
}

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::begin(int old_descriptor) {
  struct stat old_file {};
  if (::fstat(old_descriptor, &old_file) != 0 || !S_ISREG(old_file.st_mode) || old_file.st_nlink != 1)
    return nullptr;
  std::string old_path = resolved_path(old_descriptor, old_file);
  if (old_path.empty()) return nullptr;
  std::size_t slash = old_path.rfind('/');
  std::string directory = old_path.substr(0, slash + 1);
  if (directory_keeps_its_files(directory)) return nullptr;
  int directory_fd = ::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory_fd < 0) return nullptr;
  std::unique_ptr<NewFile> new_file = NewFile::create(directory_fd, old_path.substr(slash + 1), 0600);
  ::close(directory_fd);
  if (!new_file) return nullptr;
  // The owner first: a change of owner may clear the mode's set-id bits.
  int fd = new_file->descriptor();
  if (::fchown(fd, old_file.st_uid, old_file.st_gid) != 0 || ::fchmod(fd, old_file.st_mode & 07777) != 0)
    return nullptr;
  return std::unique_ptr<FileReplacement>(new FileReplacement(std::move(new_file)));
}

FileReplacement::FileReplacement(std::unique_ptr<NewFile> new_file) : new_file_(std::move(new_file)) {}

FileReplacement::~FileReplacement() = default;

bool FileReplacement::sync() const { return new_file_->sync(); }

bool FileReplacement::complete(int& new_descriptor) {
  if (!new_file_->rename_over_name()) return false;
  new_descriptor = new_file_->release_descriptor();
  return true;
}
bool FileReplacement::copy_into(int old_descriptor) const {
  int fd = new_file_->descriptor();
  off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || !reserve_space(old_descriptor, size)) return false;
  {
    std::lock_guard hold(in_place_copy_mutex());
    if (::lseek(old_descriptor, 0, SEEK_SET) < 0) return false;
    char buffer[64 * 1024];
    for (off_t done = 0; done < size;) {
      ssize_t got = ::pread(fd, buffer, sizeof buffer, done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      if (!write_whole(old_descriptor, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
      done += got;
    }
    if (::ftruncate(old_descriptor, size) != 0) return false;
  }
  return ::fsync(old_descriptor) == 0 || errno == EINVAL;
}

void hold_in_place_copies() { in_place_copy_mutex().lock(); }

}  // namespace record_io::detail
