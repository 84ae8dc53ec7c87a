#include "record_io/detail/file_replacement.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "record_io/detail/file_attributes.h"
#include "record_io/detail/whole_write.h"

namespace record_io::detail {
namespace {

// Held for the whole of a copy in place; the interrupt handler takes it and
// keeps it.
std::mutex& in_place_copy_mutex() {
  static std::mutex* const mutex = new std::mutex;
  return *mutex;
}

// A file-size limit binds a write in place as it would any write, but only
// once the copy is under way: it is checked before.
bool within_file_size_limit(off_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return true;
  if (static_cast<rlim_t>(size) <= limit.rlim_cur) return true;
  errno = EFBIG;
  return false;
}

// Room on the disk for `size` bytes of the file, without changing it, so
// that a full disk or quota shows before the first byte changes. A file
// system that cannot reserve space (EOPNOTSUPP) is written without.
bool reserve_space(int descriptor, off_t size) {
  if (size == 0) return true;
  int reserved;
  do {
    reserved = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (reserved != 0 && errno == EINTR);
  return reserved == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
}

// The bytes of the file open on `from` written over the file open on `to`
// from its start.
bool copy_file(int from, off_t size, int to) {
  char buffer[64 * 1024];
  for (off_t done = 0; done < size;) {
    ssize_t got = ::pread(from, buffer, static_cast<std::size_t>(std::min<off_t>(size - done, sizeof buffer)), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) {
      errno = EIO;  // the new file is shorter than it was a moment ago
      return false;
    }
    if (!write_whole(to, std::string_view(buffer, static_cast<std::size_t>(got)))) return false;
    done += got;
  }
  return true;
}

}  // namespace

std::unique_ptr<FileReplacement> FileReplacement::begin(int old_descriptor, const FilePlace* place) {
  struct stat old_file {};
  std::unique_ptr<NewFile> new_file;
  bool takes_place = false;
  if (place != nullptr && ::fstat(old_descriptor, &old_file) == 0 && S_ISREG(old_file.st_mode)) {
    std::optional<FilePlace> file = place->resolved(old_file);
    // A directory that keeps its files could only take a new one by a free
    // name: the records are gathered in memory.
    if (file && !directory_keeps_its_files(file->directory()))
      new_file = NewFile::create(file->directory(), file->name(), 0600);
    // A file with several links is written in place, so that every link
    // sees the new records.
    if (new_file)
      takes_place = old_file.st_nlink == 1 && copy_file_attributes(old_descriptor, new_file->descriptor(), old_file);
  }
  return std::unique_ptr<FileReplacement>(new FileReplacement(std::move(new_file), takes_place));
}

FileReplacement::FileReplacement(std::unique_ptr<NewFile> new_file, bool takes_place)
    : new_file_(std::move(new_file)), takes_place_(takes_place) {}

FileReplacement::~FileReplacement() = default;

bool FileReplacement::write_record(std::string_view record) {
  if (new_file_) return write_whole(new_file_->descriptor(), record);
  held_.append(record);
  return true;
}

bool FileReplacement::complete(int old_descriptor, int& new_descriptor) {
  new_descriptor = -1;
  if (new_file_ && takes_place_) {
    // A new file whose bytes may not all be on the disk never takes the old
    // one's place.
    if (!new_file_->sync()) return false;
    if (new_file_->rename_over_name()) {
      new_descriptor = new_file_->release_descriptor();
      // The rename on the disk as well, or a power loss could bring back
      // the old weights.
      return sync_directory(new_file_->directory());
    }
    // Refused (the old file is a mount point, say): in place after all.
  }
  return copy_in_place(old_descriptor);
}

bool FileReplacement::copy_in_place(int old_descriptor) {
  off_t size = static_cast<off_t>(held_.size());
  if (new_file_) {
    struct stat info {};
    if (::fstat(new_file_->descriptor(), &info) != 0) return false;
    size = info.st_size;
  }
  if (!within_file_size_limit(size) || !reserve_space(old_descriptor, size)) return false;
  {
    std::lock_guard hold(in_place_copy_mutex());
    if (::lseek(old_descriptor, 0, SEEK_SET) < 0) return false;
    bool copied =
        new_file_ ? copy_file(new_file_->descriptor(), size, old_descriptor) : write_whole(old_descriptor, held_);
    if (!copied || ::ftruncate(old_descriptor, size) != 0) return false;
  }
  // The copy is no longer needed once the old file holds it.
  new_file_.reset();
  held_ = std::string();
  return ::fsync(old_descriptor) == 0 || errno == EINVAL;
}

void hold_in_place_copies() { in_place_copy_mutex().lock(); }

}  // namespace record_io::detail
