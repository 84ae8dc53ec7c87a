#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "record_io/detail/file_place.h"
#include "record_io/detail/new_file.h"

namespace record_io::detail {

// Records that replace the whole of a regular file, gathered first and put
// in its place only once they are all there, so that the file holds its old
// bytes or the whole new ones, never a mix.
//
// They go to a new file beside the file itself (its symbolic links
// followed), under the hidden name ".<name>.XXXXXX" (a NewFile). Where that
// file can take the old one's place (one link, its owner, mode, ACL and
// user attributes given, and a rename that is not refused), it is renamed
// over it. Otherwise the file is written in place at the completion: from
// the new file, or from memory where no new file can be made (a directory
// the run may not write, one marked append-only or immutable). A copy in
// place first reserves the space, so that a full disk fails before the old
// bytes change, and an interrupt that comes during it waits until it is
// complete (`hold_in_place_copies`).
class FileReplacement {
 public:
  // The replacement of the regular file open on `old_descriptor`, which was
  // connected at `place` (nothing when its place could not be had).
  static std::unique_ptr<FileReplacement> begin(int old_descriptor, const FilePlace* place);

  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;
  // The old file stays as it was, and the new file is removed, unless the
  // replacement was completed.
  ~FileReplacement();

  // Adds `record`, a record's columns and its CR LF; false (with errno)
  // when the new file refuses them.
  bool write_record(std::string_view record);
  // Puts the records in the old file's place. `new_descriptor` is the new
  // file, which the unit goes on with, after a rename, and -1 when the old
  // file was written in place (the unit goes on with it, at its new end).
  // False (with errno) when a step fails: before the rename or the start of
  // the copy the old file is as it was; after the rename, only the sync of
  // the directory can fail, and `new_descriptor` is then the new file's.
  bool complete(int old_descriptor, int& new_descriptor);

 private:
  FileReplacement(std::unique_ptr<NewFile> new_file, bool takes_place);
  bool copy_in_place(int old_descriptor);

  std::unique_ptr<NewFile> new_file_;  // nothing: the records are held in `held_`
  bool takes_place_;                   // the new file may be renamed over the old one
  std::string held_;
};

// For the interrupt, before its report: waits until a copy in place under
// way is complete, and lets no other begin, so that a file written in place
// holds its old bytes or the whole new ones.
void hold_in_place_copies();

}  // namespace record_io::detail
