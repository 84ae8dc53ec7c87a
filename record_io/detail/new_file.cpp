#include "record_io/detail/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

namespace record_io::detail {
namespace {

constexpr std::size_t random_part = 6;  // the XXXXXX of ".<name>.XXXXXX"
constexpr int name_attempts = 100;

struct PendingFile {
  int directory;
  std::string name;
};

// The hidden files not yet renamed. The interrupt handler takes the mutex
// and keeps it, so that no rename can follow its removal.
std::mutex& pending_mutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}
std::vector<PendingFile>& pending() {
  static std::vector<PendingFile>* const files = new std::vector<PendingFile>;
  return *files;
}

void forget(int directory, const std::string& name) {
  auto& files = pending();
  files.erase(std::remove_if(files.begin(), files.end(),
                             [&](const PendingFile& f) { return f.directory == directory && f.name == name; }),
              files.end());
}

bool is_name_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// ".<name>." and six letters or digits, different at every call (a clash
// with an existing name is retried by the caller). Called under the pending
// files' mutex, which guards its counter.
std::string hidden_name_for(std::string_view name) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // splitmix64 of the time, the process and a counter.
  std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                    (static_cast<std::uint64_t>(::getpid()) << 16) ^ (++counter * 0x9E3779B97F4A7C15u);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9u;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBu;
  x ^= x >> 31;
  std::string hidden = "." + std::string(name) + ".";
  for (std::size_t i = 0; i < random_part; ++i, x /= sizeof alphabet - 1) hidden += alphabet[x % (sizeof alphabet - 1)];
  return hidden;
}

bool lock_exclusively(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

// An unnamed file, locked, then given a hidden name: it is never seen
// unlocked. -1 where the file system or the system cannot do it.
int create_locked_then_named(int directory, std::string_view name, mode_t mode, std::string& hidden) {
  int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // A file system without locks has no lock to take, here or for the removal.
  lock_exclusively(fd);
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    hidden = hidden_name_for(name);
    if (::linkat(AT_FDCWD, self, directory, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    // Without /proc: the same link straight from the descriptor, which needs
    // a capability.
    if (errno == ENOENT && ::linkat(fd, "", directory, hidden.c_str(), AT_EMPTY_PATH) == 0) return fd;
    if (errno != EEXIST) break;
  }
  ::close(fd);
  return -1;
}

// A named file, locked at once: in the moment between, only the lock of the
// file that its run holds keeps the removal of abandoned files away.
int create_named_then_locked(int directory, std::string_view name, mode_t mode, std::string& hidden) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    hidden = hidden_name_for(name);
    int fd = ::openat(directory, hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      lock_exclusively(fd);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

bool is_hidden_name_of(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 2 + random_part || entry[0] != '.' || entry[name.size() + 1] != '.') return false;
  if (entry.substr(1, name.size()) != name) return false;
  std::string_view tail = entry.substr(name.size() + 2);
  return std::all_of(tail.begin(), tail.end(), is_name_character);
}

std::unique_ptr<NewFile> NewFile::create(int directory, std::string_view name, mode_t mode) {
  int held_directory = ::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held_directory < 0) return nullptr;
  std::string hidden;
  int fd;
  {
    // Named under the lock: an interrupt comes before the name or finds it.
    std::lock_guard lock(pending_mutex());
    fd = create_locked_then_named(held_directory, name, mode, hidden);
    if (fd < 0) fd = create_named_then_locked(held_directory, name, mode, hidden);
    if (fd >= 0) {
      try {
        pending().push_back({held_directory, hidden});
      } catch (...) {
        ::unlinkat(held_directory, hidden.c_str(), 0);
        ::close(fd);
        ::close(held_directory);
        throw;
      }
    }
  }
  if (fd < 0) {
    int refusal = errno;
    ::close(held_directory);
    errno = refusal;
    return nullptr;
  }
  return std::unique_ptr<NewFile>(new NewFile(held_directory, fd, std::string(name), std::move(hidden)));
}

NewFile::NewFile(int directory, int descriptor, std::string name, std::string hidden_name)
    : directory_(directory), descriptor_(descriptor), name_(std::move(name)), hidden_name_(std::move(hidden_name)) {}

NewFile::~NewFile() {
  if (!renamed_) {
    std::lock_guard lock(pending_mutex());
    ::unlinkat(directory_, hidden_name_.c_str(), 0);
    forget(directory_, hidden_name_);
  }
  if (descriptor_ >= 0) ::close(descriptor_);
  ::close(directory_);
}

bool NewFile::sync() const {
  // A file system that cannot sync this file (EINVAL) has reported no loss.
  return ::fsync(descriptor_) == 0 || errno == EINVAL;
}

bool NewFile::rename_over_name() {
  std::lock_guard lock(pending_mutex());
  if (::renameat(directory_, hidden_name_.c_str(), directory_, name_.c_str()) != 0) return false;
  forget(directory_, hidden_name_);
  renamed_ = true;
  return true;
}

int NewFile::release_descriptor() {
  int fd = descriptor_;
  descriptor_ = -1;
  return fd;
}

void remove_abandoned_files(int directory, std::string_view name) {
  int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    if (!is_hidden_name_of(entry->d_name, name)) continue;
    int fd = ::openat(listed, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // A live run holds the lock of its file; only one whose lock is free is
    // abandoned, and only while it still has the name.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && lock_exclusively(fd) &&
        ::fstatat(listed, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named))
      ::unlinkat(listed, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(entries);
}

void discard_pending_files() {
  pending_mutex().lock();
  for (const PendingFile& file : pending()) ::unlinkat(file.directory, file.name.c_str(), 0);
}

}  // namespace record_io::detail
