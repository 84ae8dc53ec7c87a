#include "record_io/detail/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <vector>

#include "record_io/split_mix64.h"

namespace record_io::detail {
namespace {

constexpr std::size_t tail_length = 6;  // the six letters or digits of ".<name>.XXXXXX"
constexpr int name_attempts = 100;
// A file's mark may be taken by another entry (a copy of an earlier
// directory, say): the next of these marks is tried.
constexpr int mark_attempts = 4;
constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint64_t alphabet_size = sizeof alphabet - 1;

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

std::string hidden_name(std::string_view name, std::uint64_t draw) {
  std::string hidden = "." + std::string(name) + ".";
  for (std::size_t i = 0; i < tail_length; ++i, draw /= alphabet_size) hidden += alphabet[draw % alphabet_size];
  return hidden;
}

// The hidden name that marks a file of the run's own: its six letters or
// digits come from the file's inode number and the name it is made for, so
// that the removal of abandoned files can tell the runs' files from a
// user's, an rsync's or another program's (whose names of this form carry
// other letters, but for one chance in 14 billion).
std::string marked_name(std::string_view name, ino_t inode, int attempt) {
  std::uint64_t seed = 0xCBF29CE484222325u;  // FNV-1a of the name
  for (char c : name) seed = (seed ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
  SplitMix64 mix(seed ^ static_cast<std::uint64_t>(inode));
  std::uint64_t draw = mix.next();
  for (int i = 0; i < attempt; ++i) draw = mix.next();
  return hidden_name(name, draw);
}

bool carries_its_mark(std::string_view entry, std::string_view name, ino_t inode) {
  for (int attempt = 0; attempt < mark_attempts; ++attempt)
    if (entry == marked_name(name, inode, attempt)) return true;
  return false;
}

// A name of the form ".<name>.XXXXXX" that no file takes for long: where a
// file cannot be made unnamed, it has this one until it can take its mark.
// Different at every call; called under the pending files' mutex, which
// guards its counter.
std::string unmarked_name(std::string_view name) {
  static std::uint64_t counter = 0;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  SplitMix64 mix(static_cast<std::uint64_t>(now.tv_nsec) ^ (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                 (static_cast<std::uint64_t>(::getpid()) << 16) ^ (++counter << 48));
  return hidden_name(name, mix.next());
}

bool lock_exclusively(int fd) {
  int locked;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

ino_t inode_of(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// An unnamed file, locked, then given its marked name: it is never seen
// unlocked. -1 where the file system or the system cannot do it.
int create_locked_then_named(int directory, std::string_view name, mode_t mode, std::string& hidden) {
  int fd = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  // A file system without locks has no lock to take, here or for the removal.
  lock_exclusively(fd);
  const ino_t inode = inode_of(fd);
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; inode != 0 && attempt < mark_attempts; ++attempt) {
    hidden = marked_name(name, inode, attempt);
    if (::linkat(AT_FDCWD, self, directory, hidden.c_str(), AT_SYMLINK_FOLLOW) == 0) return fd;
    // Without /proc: the same link straight from the descriptor, which needs
    // a capability.
    if (errno == ENOENT && ::linkat(fd, "", directory, hidden.c_str(), AT_EMPTY_PATH) == 0) return fd;
    if (errno != EEXIST) break;
  }
  ::close(fd);
  return -1;
}

bool is_unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// Renames `from` to `to` in the directory open on `directory` where `to` is
// free, never replacing an entry that has come there meanwhile (EEXIST).
bool rename_to_free_name(int directory, const char* from, const char* to) {
  if (::renameat2(directory, from, directory, to, RENAME_NOREPLACE) == 0) return true;
  // A file system that cannot refuse to replace: a link refuses a name taken.
  return is_unsupported(errno) && ::linkat(directory, from, directory, to, 0) == 0 &&
         ::unlinkat(directory, from, 0) == 0;
}

// Gives the file open on `fd`, named `hidden` for now, its marked name;
// where none can be had it keeps the one it has.
void take_the_mark(int directory, int fd, std::string_view name, std::string& hidden) {
  const ino_t inode = inode_of(fd);
  for (int attempt = 0; inode != 0 && attempt < mark_attempts; ++attempt) {
    std::string marked = marked_name(name, inode, attempt);
    if (rename_to_free_name(directory, hidden.c_str(), marked.c_str())) {
      hidden = std::move(marked);
      return;
    }
    if (errno != EEXIST) return;
  }
}

// A named file, locked at once, then given its marked name: in the moment
// before the lock only the lock of the file that its run holds keeps the
// removal of abandoned files away, and a run killed before the mark leaves
// a file that no run removes.
int create_named_then_locked(int directory, std::string_view name, mode_t mode, std::string& hidden) {
  for (int attempt = 0; attempt < name_attempts; ++attempt) {
    hidden = unmarked_name(name);
    int fd = ::openat(directory, hidden.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
      lock_exclusively(fd);
      take_the_mark(directory, fd, name, hidden);
      return fd;
    }
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  errno = EEXIST;
  return -1;
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// ".<name>." and six letters or digits.
bool has_the_hidden_form(std::string_view entry, std::string_view name) {
  if (entry.size() != name.size() + 2 + tail_length || entry[0] != '.' || entry[name.size() + 1] != '.') return false;
  if (entry.substr(1, name.size()) != name) return false;
  std::string_view tail = entry.substr(name.size() + 2);
  return std::all_of(tail.begin(), tail.end(), is_name_character);
}

}  // namespace

std::unique_ptr<NewFile> NewFile::create(int directory, std::string_view name, mode_t mode) {
  int held_directory = ::openat(directory, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (held_directory < 0) return nullptr;
  std::string hidden;
  int fd;
  if (directory_keeps_its_files(held_directory)) {
    // Unnamed until it takes its own name: a hidden name could never go.
    fd = ::openat(held_directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (fd < 0 && errno != EACCES && errno != EROFS) errno = EPERM;
  } else {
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
  if (!renamed_ && !hidden_name_.empty()) {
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

bool NewFile::link_to(const std::string& name) const {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", descriptor_);
  if (::linkat(AT_FDCWD, self, directory_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  return errno == ENOENT && ::linkat(descriptor_, "", directory_, name.c_str(), AT_EMPTY_PATH) == 0;
}

bool NewFile::rename_over_name() {
  std::lock_guard lock(pending_mutex());
  if (hidden_name_.empty()) {
    if (!link_to(name_)) {
      // The directory would take the name, but never give up what it has.
      if (errno == EEXIST) errno = EPERM;
      return false;
    }
  } else {
    if (::renameat(directory_, hidden_name_.c_str(), directory_, name_.c_str()) != 0) return false;
    forget(directory_, hidden_name_);
  }
  renamed_ = true;
  return true;
}

int NewFile::release_descriptor() {
  int fd = descriptor_;
  descriptor_ = -1;
  return fd;
}

namespace {

// What a file of a set did to take its name, so that it can be undone.
enum class Taken {
  nothing,
  free_name,    // the name was free: the hidden file was renamed to it, or the unnamed one linked
  exchanged,    // the hidden name holds the entry the name had
  moved_aside,  // the entry the name had was renamed to `aside` first (no exchange here)
};

struct Placing {
  NewFile* file;
  bool name_free = false;
  Taken taken = Taken::nothing;
  std::string aside;
};

// The entry that `name` has, looked at before any name of the set is taken.
bool look_at_name(const NewFile& file, bool replace, bool& free) {
  struct stat entry {};
  if (::fstatat(file.directory(), file.name().c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    free = errno == ENOENT;
    return free;
  }
  free = false;
  // A directory is never replaced, nor is anything where nothing may go.
  errno = S_ISDIR(entry.st_mode) ? EISDIR : !replace ? EEXIST : file.hidden_name().empty() ? EPERM : 0;
  return errno == 0;
}

}  // namespace

bool NewFile::place_together(std::span<NewFile* const> files, bool replace, std::size_t& failed) {
  std::vector<Placing> set;
  for (NewFile* file : files) set.push_back({file, false, Taken::nothing, {}});
  std::lock_guard lock(pending_mutex());
  auto fail_at = [&](std::size_t i) {
    failed = i;
    return false;
  };
  for (std::size_t i = 0; i < set.size(); ++i)
    if (!look_at_name(*set[i].file, replace, set[i].name_free)) return fail_at(i);

  // Takes the name of one file; false with errno, and nothing done.
  auto take_name = [&](Placing& p) {
    NewFile& f = *p.file;
    const char* hidden = f.hidden_name_.c_str();
    const char* name = f.name_.c_str();
    if (p.name_free) {
      const bool taken = f.hidden_name_.empty() ? f.link_to(f.name_) : rename_to_free_name(f.directory_, hidden, name);
      if (taken) p.taken = Taken::free_name;
      return taken;
    }
    if (::renameat2(f.directory_, hidden, f.directory_, name, RENAME_EXCHANGE) == 0) {
      p.taken = Taken::exchanged;
      return true;
    }
    if (!is_unsupported(errno)) return false;
    std::string aside = unmarked_name(f.name_);
    if (::renameat(f.directory_, name, f.directory_, aside.c_str()) != 0) return false;
    if (::renameat(f.directory_, hidden, f.directory_, name) != 0) {
      int refusal = errno;
      ::renameat(f.directory_, aside.c_str(), f.directory_, name);
      errno = refusal;
      return false;
    }
    p.aside = std::move(aside);
    p.taken = Taken::moved_aside;
    return true;
  };
  // Gives the name back what it had, the new file its hidden name again.
  auto put_back = [](Placing& p) {
    NewFile& f = *p.file;
    const char* hidden = f.hidden_name_.c_str();
    const char* name = f.name_.c_str();
    switch (p.taken) {
      case Taken::nothing: break;
      case Taken::free_name:
        if (f.hidden_name_.empty() || ::renameat2(f.directory_, name, f.directory_, hidden, RENAME_NOREPLACE) != 0)
          ::unlinkat(f.directory_, name, 0);
        break;
      case Taken::exchanged: ::renameat2(f.directory_, hidden, f.directory_, name, RENAME_EXCHANGE); break;
      case Taken::moved_aside:
        ::renameat(f.directory_, name, f.directory_, hidden);
        ::renameat(f.directory_, p.aside.c_str(), f.directory_, name);
        break;
    }
    p.taken = Taken::nothing;
  };
  auto put_back_all = [&](std::size_t i) {
    int refusal = errno;
    for (Placing& p : set) put_back(p);
    errno = refusal;
    return fail_at(i);
  };

  for (std::size_t i = 0; i < set.size(); ++i)
    if (!take_name(set[i])) return put_back_all(i);
  // The new names on the disk before the entries they replace go: each
  // directory once.
  std::vector<struct stat> synced;
  for (std::size_t i = 0; i < set.size(); ++i) {
    struct stat directory {};
    if (::fstat(set[i].file->directory_, &directory) != 0) return put_back_all(i);
    if (std::any_of(synced.begin(), synced.end(), [&](const struct stat& d) { return same_file(d, directory); }))
      continue;
    if (!sync_directory(set[i].file->directory_)) return put_back_all(i);
    synced.push_back(directory);
  }
  for (Placing& p : set) {
    NewFile& f = *p.file;
    if (p.taken == Taken::exchanged) ::unlinkat(f.directory_, f.hidden_name_.c_str(), 0);
    if (p.taken == Taken::moved_aside) ::unlinkat(f.directory_, p.aside.c_str(), 0);
    if (!f.hidden_name_.empty()) forget(f.directory_, f.hidden_name_);
    f.renamed_ = true;
  }
  return true;
}

bool directory_keeps_its_files(int directory) {
  int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool marked = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
  ::close(fd);
  return marked;
}

bool sync_directory(int directory) {
  // The descriptor held may be one that names the directory only.
  int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory the run may not read cannot be synced by it.
  if (fd < 0) return true;
  bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
  int failure = errno;
  ::close(fd);
  errno = failure;
  return synced;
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
    // Only a regular file that carries the mark of its own inode is a run's.
    struct stat named {};
    if (!has_the_hidden_form(entry->d_name, name) ||
        ::fstatat(listed, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        !carries_its_mark(entry->d_name, name, named.st_ino))
      continue;
    int fd = ::openat(listed, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    // A live run holds the lock of its file; only one whose lock is free is
    // abandoned, and only while it is still the file that was looked at.
    if (::fstat(fd, &opened) == 0 && same_file(opened, named) && lock_exclusively(fd) &&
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
