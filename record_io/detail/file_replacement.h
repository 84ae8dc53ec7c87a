#pragma once

#include <memory>

#include "record_io/detail/new_file.h"

namespace record_io::detail {

// A new file that takes the place of an old one only once it is complete,
// so that the old file is never left half overwritten. The new file is
// created beside the old one (after its symbolic links are resolved), under
// the hidden name ".<name>.XXXXXX" (a NewFile), with the old file's mode,
// owner and group. Until it is renamed over the old file, an interrupt, a
// failure or the program end removes it.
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

  int descriptor() const { return new_file_->descriptor(); }
  // Puts the new file on the disk; false (with errno) when the file system
  // reports that its bytes may not all be there, as a quota or a server can
  // only at this point.
  bool sync() const;
  // Renames the new file over the old one. On success the new file's
  // descriptor passes to the caller; false when the rename is refused, and
  // the new file stays for `copy_into`.
  bool complete(int& new_descriptor);
  // Where the rename is refused: the new file's bytes written over the old
  // file from its start, which then ends there. The space is reserved first,
  // so that a full disk fails before the old file changes; an interrupt
  // during the copy waits until it is complete (`hold_in_place_copies`).
  // False (with errno) when a step fails.
  bool copy_into(int old_descriptor) const;

 private:
  explicit FileReplacement(std::unique_ptr<NewFile> new_file);

  std::unique_ptr<NewFile> new_file_;
};

// For the interrupt, before its report: waits until a copy in place under
// way is complete, and lets no other begin, so that a file written in place
// holds its old bytes or the whole new ones.
void hold_in_place_copies();

}  // namespace record_io::detail
