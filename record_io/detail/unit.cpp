#include "record_io/detail/unit.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "record_io/detail/whole_write.h"
#include "record_io/input_text.h"
#include "record_io/memory_check.h"

namespace record_io::detail {
namespace {

constexpr std::size_t max_name_length = 256;
constexpr std::size_t read_chunk = 64 * 1024;
// The cause a user can act on, in place of the lock's "Resource temporarily
// unavailable".
constexpr const char* held_by_another_run =
    "The process cannot access the file because it is being used by another process.";

ErrorNumber connection_error(int system_error) {
  switch (system_error) {
    case ENOENT:
    case ENOTDIR: return ErrorNumber::file_not_found;
    case EACCES:
    case EPERM:
    case EROFS: return ErrorNumber::permission_denied;
    case ENXIO:
    case ENODEV: return ErrorNumber::no_such_device;
    case ENAMETOOLONG:
    case EINVAL: return ErrorNumber::file_name_error;
    default: return ErrorNumber::open_failure;
  }
}

bool access_refused(int system_error) {
  return system_error == EACCES || system_error == EPERM || system_error == EROFS;
}

int open_retrying(const char* path, int flags) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// The full path of `name` in the directory open on `directory`, as far as
// it can be told.
std::string directory_path(int directory, std::string_view name) {
  if (directory == AT_FDCWD) return full_path(name);
  char link[40];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
  char path[PATH_MAX];
  ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0 || path[0] != '/') return std::string(name);
  std::string full(path, static_cast<std::size_t>(length));
  if (full.back() != '/') full += '/';
  full += name;
  return full.size() < max_name_length ? full : std::string(name);
}

}  // namespace

std::size_t grown_buffer_size(std::size_t held, std::size_t needed, std::optional<std::size_t> usable) {
  const std::size_t doubled = held > SIZE_MAX / 2 ? SIZE_MAX : held * 2;
  const std::size_t wanted = std::max(doubled, needed);
  if (!usable) return wanted;
  const std::size_t limit = held > SIZE_MAX - *usable ? SIZE_MAX : held + *usable;
  if (needed > limit) throw RunTimeError(ErrorNumber::insufficient_memory);
  return std::min(wanted, limit);
}

std::string_view trim_file_name(std::string_view name) {
  name = name.substr(0, std::min(name.size(), max_name_length));
  std::size_t last = name.find_last_not_of(std::string_view(" \0", 2));
  if (last == std::string_view::npos) return {};
  name = name.substr(0, last + 1);
  return name.substr(name.find_first_not_of(' '));
}

std::string full_path(std::string_view trimmed_name) {
  if (trimmed_name.empty()) return {};
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error) return std::string(trimmed_name);
  std::string full = (cwd / std::filesystem::path(trimmed_name)).lexically_normal().string();
  // "dir/." and "dir/sub/.." name the directory itself, without a separator
  // after it; a name written with one keeps it.
  if (full.size() > 1 && full.back() == '/' && trimmed_name.back() != '/') full.pop_back();
  if (full.size() >= max_name_length) return std::string(trimmed_name);
  return full;
}

std::unique_ptr<Unit> Unit::open_file(int number, std::string_view name, ConnectStatus status) {
  std::string trimmed(trim_file_name(name));
  // The system takes names that end at their first NUL byte: a name with one
  // inside cannot be handed over as it stands. The report shows it up to
  // the NUL, never the byte itself.
  if (std::size_t nul = trimmed.find('\0'); nul != std::string::npos)
    throw RunTimeError(ErrorNumber::file_name_error, number, full_path(trimmed.substr(0, nul)));
  std::string path = full_path(trimmed);

  struct stat named {};
  if (::stat(trimmed.c_str(), &named) == 0 && S_ISFIFO(named.st_mode)) return fifo(number, trimmed, std::move(path));

  int create = status == ConnectStatus::unknown ? O_CREAT : 0;
  bool read_only = false;
  int fd = open_retrying(trimmed.c_str(), O_RDWR | create);
  if (fd < 0 && access_refused(errno)) {
    int refusal = errno;
    fd = open_retrying(trimmed.c_str(), O_RDONLY);
    // A file that cannot be created either is reported by the first refusal.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) errno = refusal;
    read_only = true;
  }
  if (fd < 0) {
    int system_error = errno;
    throw RunTimeError(connection_error(system_error), number, path, system_error);
  }

  struct stat info {};
  bool regular_file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::unique_ptr<Unit> unit;
  try {
    unit.reset(new Unit(number, fd, std::move(path), read_only, regular_file, true));
  } catch (...) {
    ::close(fd);
    throw;
  }
  // Other runs may read a connected file but not write it. A file system
  // without locks connects the file unlocked.
  if (regular_file) {
    int locked;
    do {
      locked = ::flock(fd, (read_only ? LOCK_SH : LOCK_EX) | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK)
      throw RunTimeError(ErrorNumber::open_failure, number, unit->file_name(), errno).because(held_by_another_run);
    unit->locked_exclusively_ = locked == 0 && !read_only;
    // Where its records can be replaced as a whole, wherever the directory
    // goes meanwhile.
    if (!read_only) unit->place_ = FilePlace::of_name(trimmed);
  }
  return unit;
}

// The FIFO's access is checked now, as an open would; it is opened at its
// first use. One that is only readable is connected read-only.
std::unique_ptr<Unit> Unit::fifo(int number, const std::string& name, std::string path) {
  bool read_only = false;
  if (::faccessat(AT_FDCWD, name.c_str(), R_OK | W_OK, AT_EACCESS) != 0) {
    int refusal = errno;
    if (!access_refused(refusal) || ::faccessat(AT_FDCWD, name.c_str(), R_OK, AT_EACCESS) != 0)
      throw RunTimeError(connection_error(refusal), number, path, refusal);
    read_only = true;
  }
  std::unique_ptr<Unit> unit(new Unit(number, -1, std::move(path), read_only, false, true));
  unit->fifo_name_ = name;
  return unit;
}

std::unique_ptr<Unit> Unit::open_new_file(int number, int directory, std::string_view name) {
  std::string path = directory_path(directory, name);
  // The name is one entry of the directory.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name == "." || name == "..")
    throw RunTimeError(ErrorNumber::file_name_error, number, path);
  std::unique_ptr<NewFile> file = NewFile::create(directory, name, 0666);
  if (!file) {
    int system_error = errno;
    throw RunTimeError(connection_error(system_error), number, path, system_error);
  }
  std::unique_ptr<Unit> unit(new Unit(number, file->descriptor(), std::move(path), false, true, false));
  unit->new_file_ = std::move(file);
  return unit;
}

std::unique_ptr<Unit> Unit::open_for_inspection(int number, std::string_view name) {
  std::string trimmed(trim_file_name(name));
  std::string path = full_path(trimmed);
  if (trimmed.find('\0') != std::string::npos) throw RunTimeError(ErrorNumber::file_name_error, number, path);
  // A check never waits for a FIFO's writer.
  int fd = open_retrying(trimmed.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    int system_error = errno;
    throw RunTimeError(connection_error(system_error), number, path, system_error);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat info {};
  bool regular_file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  // A program's connection, for reading and writing, is refused a directory.
  if (S_ISDIR(info.st_mode)) {
    ::close(fd);
    throw RunTimeError(connection_error(EISDIR), number, path, EISDIR);
  }
  try {
    return std::unique_ptr<Unit>(new Unit(number, fd, std::move(path), true, regular_file, true));
  } catch (...) {
    ::close(fd);
    throw;
  }
}

std::unique_ptr<Unit> Unit::console(int number, int descriptor, std::string name) {
  return std::unique_ptr<Unit>(new Unit(number, descriptor, std::move(name), false, false, false));
}

Unit::Unit(int number, int descriptor, std::string file_name, bool read_only, bool regular_file, bool owns_descriptor)
    : number_(number),
      descriptor_(descriptor),
      file_name_(std::move(file_name)),
      read_only_(read_only),
      disk_file_(regular_file),
      owns_descriptor_(owns_descriptor),
      cut_pending_(regular_file) {}

Unit::~Unit() {
  if (owns_descriptor_ && descriptor_ >= 0) ::close(descriptor_);
}

void Unit::fail(ErrorNumber number, int system_error) const {
  throw RunTimeError(number, number_, file_name_, system_error);
}

void Unit::give_back_read_ahead() {
  if (end_ > begin_ && disk_file_) {
    if (::lseek(descriptor_, -static_cast<off_t>(end_ - begin_), SEEK_CUR) < 0) fail(ErrorNumber::write_error, errno);
  }
  begin_ = end_ = scanned_ = 0;
  at_end_of_file_ = false;
}

void Unit::write_record(std::string_view columns) {
  record_.clear();
  record_.put(columns);
  end_record();
}

void Unit::end_record() {
  const std::string_view bytes = record_.ended();
  record_.clear();
  if (read_only_) fail(ErrorNumber::write_to_readonly);
  if (!fifo_name_.empty()) open_fifo(O_WRONLY, ErrorNumber::write_error);
  if (closed()) fail(ErrorNumber::write_error, EBADF);
  give_back_read_ahead();
  if (replacement_) {
    // The replacement ends the file after its records.
    if (!replacement_->write_record(bytes)) fail(ErrorNumber::write_error, errno);
    cut_pending_ = false;
    return;
  }
  if (!write_whole(descriptor_, bytes)) fail(ErrorNumber::write_error, errno);
  // The cut rule: the first record written since the connection ends the file.
  if (cut_pending_) {
    off_t end = ::lseek(descriptor_, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(descriptor_, end) != 0) fail(ErrorNumber::write_error, errno);
    cut_pending_ = false;
  }
}

std::optional<std::string_view> Unit::read_record() {
  if (!fifo_name_.empty()) open_fifo(O_RDONLY, ErrorNumber::read_error);
  if (closed()) fail(ErrorNumber::read_error, EBADF);
  for (;;) {
    const char* start = buffer_.data() + begin_;
    if (scanned_ < end_ - begin_) {
      const void* lf = std::memchr(start + scanned_, record_end, end_ - begin_ - scanned_);
      if (lf != nullptr) {
        std::size_t length = static_cast<std::size_t>(static_cast<const char*>(lf) - start);
        std::string_view record = without_carriage_return({start, length});
        if (ends_the_file(record)) return std::nullopt;
        begin_ += length + 1;
        scanned_ = 0;
        ++records_read_;
        return record;
      }
      scanned_ = end_ - begin_;
    }
    // Bytes after the last LF of a file never form a record.
    if (at_end_of_file_) return std::nullopt;

    if (begin_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (buffer_.size() - end_ < read_chunk) {
      // A record without an end (/dev/zero, say) must not take all memory.
      std::size_t size = grown_buffer_size(buffer_.size(), end_ + read_chunk, usable_memory());
      try {
        buffer_.resize(size);
      } catch (const std::bad_alloc&) {
        throw RunTimeError(ErrorNumber::insufficient_memory);
      }
    }
    ssize_t got;
    do {
      got = ::read(descriptor_, buffer_.data() + end_, buffer_.size() - end_);
    } while (got < 0 && errno == EINTR);
    if (got < 0) fail(ErrorNumber::read_error, errno);
    if (got == 0) at_end_of_file_ = true;
    end_ += static_cast<std::size_t>(got);
  }
}

void Unit::rewind() {
  begin_ = end_ = scanned_ = 0;
  records_read_ = 0;
  at_end_of_file_ = false;
  if (disk_file_ && ::lseek(descriptor_, 0, SEEK_SET) < 0) fail(ErrorNumber::read_error, errno);
}

void Unit::open_fifo(int direction, ErrorNumber failure) {
  // Waits for the other end, as any program's open of a FIFO does.
  int fd = open_retrying(fifo_name_.c_str(), direction);
  if (fd < 0) fail(failure, errno);
  descriptor_ = fd;
  fifo_name_.clear();
}

void Unit::begin_replacement() {
  rewind();
  replacement_.reset();
  // A new file is replaced as a whole already.
  if (new_file_) {
    cut_pending_ = true;
    return;
  }
  if (!disk_file_ || read_only_ || closed()) return;
  replacement_ = FileReplacement::begin(descriptor_, place_ ? &*place_ : nullptr);
}

void Unit::complete_replacement() {
  if (!replacement_) return;
  std::unique_ptr<FileReplacement> replacement = std::move(replacement_);
  int new_descriptor = -1;
  const bool completed = replacement->complete(descriptor_, new_descriptor);
  const int system_error = errno;
  // After a rename the unit goes on with the new file, which is locked
  // already (also when the directory's sync then fails); after a copy in
  // place, with the old one.
  if (new_descriptor >= 0) {
    ::close(descriptor_);
    descriptor_ = new_descriptor;
  }
  if (!completed) fail(ErrorNumber::write_error, system_error);
}

void Unit::remove_abandoned_files() const {
  struct stat info {};
  if (!locked_exclusively_ || !place_ || ::fstat(descriptor_, &info) != 0) return;
  if (std::optional<FilePlace> file = place_->resolved(info))
    detail::remove_abandoned_files(file->directory(), file->name());
}

void Unit::remove_abandoned_files(int directory, std::string_view name) const {
  if (locked_exclusively_) detail::remove_abandoned_files(directory, name);
}

void Unit::complete_new_file() {
  if (!new_file_) return;
  std::unique_ptr<NewFile> file = std::move(new_file_);
  descriptor_ = -1;
  if (!file->sync() || !file->rename_over_name()) {
    int system_error = errno;
    file.reset();
    fail(ErrorNumber::write_error, system_error);
  }
  // The new name on the disk as well.
  if (!sync_directory(file->directory())) fail(ErrorNumber::write_error, errno);
}

void Unit::close() {
  // A replacement or a new file that was not completed leaves the old file
  // as it was.
  replacement_.reset();
  new_file_.reset();
  fifo_name_.clear();
  if (descriptor_ < 0) return;
  int fd = descriptor_;
  descriptor_ = -1;
  if (owns_descriptor_ && ::close(fd) != 0 && errno != EINTR) fail(ErrorNumber::close_error, errno);
}

}  // namespace record_io::detail
