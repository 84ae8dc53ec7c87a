#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace record_io::detail {

// Where a file is: a descriptor of its directory, held open, and its name
// in it. Every later step names the file relative to the descriptor, so
// that a directory moved or renamed meanwhile changes nothing.
class FilePlace {
 public:
  // The place of a name as a connection gives it (relative to the working
  // directory, or absolute): its directory opened now; nothing when that
  // cannot be had.
  static std::optional<FilePlace> of_name(std::string_view name);

  FilePlace(FilePlace&& other) noexcept;
  FilePlace& operator=(FilePlace&& other) noexcept;
  FilePlace(const FilePlace&) = delete;
  FilePlace& operator=(const FilePlace&) = delete;
  ~FilePlace();

  int directory() const { return directory_; }
  const std::string& name() const { return name_; }

  // The place of the file itself: symbolic links followed, each relative to
  // the directory that holds it, as the system follows them. Nothing unless
  // the entry found there is the very file `open_file` describes.
  std::optional<FilePlace> resolved(const struct stat& open_file) const;

 private:
  FilePlace(int directory, std::string name) : directory_(directory), name_(std::move(name)) {}
  // `path` split into its directory, opened relative to `base`, and its
  // last name.
  static std::optional<FilePlace> of_path(int base, std::string_view path);

  int directory_;
  std::string name_;
};

}  // namespace record_io::detail
