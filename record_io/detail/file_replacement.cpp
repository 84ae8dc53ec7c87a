#include "record_io/detail/file_replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

#include "record_io/detail/whole_write.h"

namespace record_io::detail {
namespace {

// The new files not yet renamed. The interrupt handler takes the mutex and
// keeps it, so that no rename can follow its removal.
std::mutex& pending_mutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}
std::vector<std::string>& pending() {
  static std::vector<std::string>* const names = new std::vector<std::string>;
  return *names;
}

void forget(const std::string& name) {
  auto& names = pending();
  names.erase(std::remove(names.begin(), names.end(), name), names.end());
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
  if (directory_keeps_its_files(old_path.substr(0, slash + 1))) return nullptr;
  std::string new_path = old_path.substr(0, slash + 1) + "." + old_path.substr(slash + 1) + ".XXXXXX";

  std::lock_guard lock(pending_mutex());
  // Created under the lock: an interrupt comes before it or finds its name.
  pending().push_back(new_path);
  int fd = ::mkostemp(pending().back().data(), O_CLOEXEC);
  new_path = pending().back();
  if (fd < 0) {
    pending().pop_back();
    return nullptr;
  }
  // The owner first: a change of owner may clear the mode's set-id bits.
  bool same_file_rights = ::fchown(fd, old_file.st_uid, old_file.st_gid) == 0 &&
                          ::fchmod(fd, old_file.st_mode & 07777) == 0;
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (!same_file_rights || (locked != 0 && errno == EWOULDBLOCK)) {
    ::unlink(new_path.c_str());
    ::close(fd);
    forget(new_path);
    return nullptr;
  }
  return std::unique_ptr<FileReplacement>(new FileReplacement(fd, std::move(old_path), std::move(new_path)));
}

FileReplacement::FileReplacement(int descriptor, std::string old_path, std::string new_path)
    : descriptor_(descriptor), old_path_(std::move(old_path)), new_path_(std::move(new_path)) {}

FileReplacement::~FileReplacement() {
  if (renamed_) return;
  {
    std::lock_guard lock(pending_mutex());
    ::unlink(new_path_.c_str());
    forget(new_path_);
  }
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool FileReplacement::sync() const {
  // A file system that cannot sync this file (EINVAL) has reported no loss.
  return ::fsync(descriptor_) == 0 || errno == EINVAL;
}

bool FileReplacement::complete(int& new_descriptor) {
  std::lock_guard lock(pending_mutex());
  if (::rename(new_path_.c_str(), old_path_.c_str()) != 0) return false;
  forget(new_path_);
  renamed_ = true;
  new_descriptor = descriptor_;
  descriptor_ = -1;
  return true;
}

bool FileReplacement::copy_into(int old_descriptor) const {
  if (::lseek(descriptor_, 0, SEEK_SET) < 0 || ::lseek(old_descriptor, 0, SEEK_SET) < 0) return false;
  char buffer[64 * 1024];
  for (;;) {
    ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    if (!write_whole(old_descriptor, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
  }
  off_t end = ::lseek(old_descriptor, 0, SEEK_CUR);
  return end >= 0 && ::ftruncate(old_descriptor, end) == 0;
}

void discard_pending_replacements() {
  pending_mutex().lock();
  for (const std::string& name : pending()) ::unlink(name.c_str());
}

}  // namespace record_io::detail
