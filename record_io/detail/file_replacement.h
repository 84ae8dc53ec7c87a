#pragma once

#include <memory>
#include <string>

namespace record_io::detail {

// A new file that takes the place of an old one only once it is complete,
// so that the old file is never left half overwritten. The new file is
// created beside the old one (after its symbolic links are resolved), under
// the hidden name ".<name>.XXXXXX", locked, with the old file's mode, owner
// and group. Until it is renamed over the old file, an interrupt, a failure
// or the program end removes it by name.
class FileReplacement {
 public:
  // The replacement of the regular file open on `old_descriptor`; nothing
  // when it cannot be had (not a regular file, several links, a directory
  // or file system that refuses the new file, a directory marked to keep
  // every file it takes, an owner that cannot be given): the file is then
  // written in place.
  static std::unique_ptr<FileReplacement> begin(int old_descriptor);

  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // Removes the new file unless it has taken the old one's place.
  ~FileReplacement();

  int descriptor() const { return descriptor_; }
  // Puts the new file on the disk; false (with errno) when the file system
  // reports that its bytes may not all be there, as a quota or a server can
  // only at this point.
  bool sync() const;
  // Renames the new file over the old one. On success the new file's
  // descriptor passes to the caller; false when the rename is refused, and
  // the new file stays for `copy_into`.
  bool complete(int& new_descriptor);
  // Where the rename is refused: the new file's bytes written over the old
  // file from its start, which then ends there. False when a write fails.
  bool copy_into(int old_descriptor) const;

 private:
  FileReplacement(int descriptor, std::string old_path, std::string new_path);

  int descriptor_;
  std::string old_path_;
  std::string new_path_;
  bool renamed_ = false;
};

// Removes every new file that has not yet taken its old file's place,
// whatever the units are doing; for the interrupt, which ends the process.
void discard_pending_replacements();

}  // namespace record_io::detail
