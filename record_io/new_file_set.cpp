#include "record_io/new_file_set.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "record_io/detail/file_place.h"
#include "record_io/detail/new_file.h"
#include "record_io/detail/whole_write.h"

namespace record_io {
namespace {

// Bytes gathered before they go to the file in one write.
constexpr std::size_t write_size = 64 * 1024;
// As many links as the system follows in one name.
constexpr int link_limit = 40;

// `path` with every symbolic link of its last name followed, each target
// taken relative to the directory of its link.
std::string followed(std::string path) {
  for (int links = 0; links < link_limit; ++links) {
    struct stat entry {};
    if (::lstat(path.c_str(), &entry) != 0 || !S_ISLNK(entry.st_mode)) return path;
    char target[PATH_MAX];
    ssize_t length = ::readlink(path.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return path;
    std::string next(target, static_cast<std::size_t>(length));
    std::size_t slash = path.rfind('/');
    path = next.starts_with('/') || slash == std::string::npos ? next : path.substr(0, slash + 1) + next;
  }
  return path;
}

}  // namespace

struct NewFileSet::File {
  std::string path;       // as given
  std::string directory;  // of the name the file takes, as the path gives it: "" or ending in '/'
  std::unique_ptr<detail::NewFile> file;
  std::string unwritten;
};

NewFileSet::NewFileSet(TakenName taken, LinkedName linked) : taken_(taken), linked_(linked) {}

NewFileSet::~NewFileSet() = default;

std::optional<std::size_t> NewFileSet::add(std::string_view path) {
  const std::string name = linked_ == LinkedName::followed ? followed(std::string(path)) : std::string(path);
  errno = 0;
  std::optional<detail::FilePlace> place = detail::FilePlace::of_name(name);
  if (!place) {
    // A name that ends in '/', "." or "..", which names a directory.
    if (errno == 0) errno = EISDIR;
    return std::nullopt;
  }
  std::unique_ptr<detail::NewFile> file = detail::NewFile::create(place->directory(), place->name(), 0666);
  if (!file) return std::nullopt;
  std::size_t slash = name.rfind('/');
  files_.push_back(
      {std::string(path), slash == std::string::npos ? "" : name.substr(0, slash + 1), std::move(file), {}});
  return files_.size() - 1;
}

bool NewFileSet::flush(File& file) {
  if (!detail::write_whole(file.file->descriptor(), file.unwritten)) return false;
  file.unwritten.clear();
  return true;
}

bool NewFileSet::write(std::size_t file, std::string_view bytes) {
  File& f = files_.at(file);
  if (f.unwritten.size() + bytes.size() > write_size && !flush(f)) return false;
  if (bytes.size() >= write_size) return detail::write_whole(f.file->descriptor(), bytes);
  f.unwritten.append(bytes);
  return true;
}

std::optional<std::string> NewFileSet::path_to_read(std::size_t file) {
  File& f = files_.at(file);
  if (!flush(f)) return std::nullopt;
  if (!f.file->hidden_name().empty()) return f.directory + f.file->hidden_name();
  // A file without a name, in a directory that keeps its files.
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", f.file->descriptor());
  return std::string(self);
}

bool NewFileSet::place(std::string& failed_path) {
  std::vector<detail::NewFile*> files;
  for (File& f : files_) {
    if (!flush(f) || !f.file->sync()) {
      failed_path = f.path;
      return false;
    }
    files.push_back(f.file.get());
  }
  std::size_t failed = 0;
  if (detail::NewFile::place_together(files, taken_ == TakenName::replaced, failed)) return true;
  failed_path = files_[failed].path;
  return false;
}

}  // namespace record_io
