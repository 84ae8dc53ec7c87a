#pragma once

#include <string>
#include <vector>

namespace data {

// The files of one import, written whole or not at all: each is written to
// a new hidden file beside its name, and only when every one is complete do
// they take their names. A set that is not placed removes its new files,
// also when an interrupt or a termination signal ends the process.
class FileSet {
 public:
  explicit FileSet(bool replace_existing);
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Writes `bytes` to a new file beside `path`; false, with the error
  // number, when it cannot be written whole (a full disk, say).
  bool write(const std::string& path, const std::string& bytes, int& error);
  // Where the file of `path` lies until it is placed.
  const std::string& written_at(const std::string& path) const;
  // Gives every file its name. Without `replace_existing` a name that is
  // taken meanwhile is left as it is. On a failure every file that took its
  // name is removed again, and the name and error number are given.
  bool place(std::string& failed_path, int& error);

 private:
  struct Entry {
    std::string path;
    std::string written_at;
  };
  bool replace_existing_;
  std::vector<Entry> entries_;
  bool placed_ = false;
};

}  // namespace data
