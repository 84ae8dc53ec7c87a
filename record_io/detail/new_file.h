#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

namespace record_io::detail {

// A file that appears under its name only once it is complete. It is
// written under the hidden name ".<name>.XXXXXX" in the same directory and
// then renamed over the name in one step, so that a reader of the name finds
// the earlier file (or none) or the whole new one, never part of it. The
// rename replaces whatever entry has the name, a symbolic link included,
// and never follows it.
//
// The six letters or digits are the file's mark: they come from its inode
// number and the name, so that the removal of abandoned files (below) takes
// only files that the runs made, never another program's of the same form.
// The file is locked (flock, exclusive) before it has its marked name, so
// that the removal never takes a live run's file either. Until the rename it is among the pending files: its
// destruction, a failure or the interrupt (`discard_pending_files`) removes it. Every name is taken relative to a
// descriptor of the directory, held from the creation on, so that a directory moved meanwhile changes nothing.
class NewFile {
 public:
  // Creates the hidden file for `name` in the directory open on `directory`
  // (a descriptor or AT_FDCWD) with the permission bits `mode` (less the
  // umask); nothing, with errno, when the directory refuses it.
  static std::unique_ptr<NewFile> create(int directory, std::string_view name, mode_t mode);

  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  // Removes the hidden file unless it has taken the name, and closes it.
  ~NewFile();

  int descriptor() const { return descriptor_; }
  int directory() const { return directory_; }
  const std::string& name() const { return name_; }
  const std::string& hidden_name() const { return hidden_name_; }
  bool renamed() const { return renamed_; }

  // Puts the file's bytes on the disk; false (with errno) when the file
  // system reports that they may not all be there, as a quota or a server
  // can only at this point.
  bool sync() const;
  // Renames the hidden file over the name; false (with errno) when that is
  // refused, and the hidden file stays. The descriptor stays open and locked.
  bool rename_over_name();
  // After the rename: the descriptor, and with it the lock, passes to the
  // caller.
  int release_descriptor();

 private:
  NewFile(int directory, int descriptor, std::string name, std::string hidden_name);

  int directory_;
  int descriptor_;
  std::string name_;
  std::string hidden_name_;
  bool renamed_ = false;
};

// Removes the hidden files of `name` in the directory open on `directory`
// that carry their mark and that no live run holds: those that runs ended
// by SIGKILL or a power loss left behind. Call it only while holding the
// lock of the file that every run making such files holds as well (a
// weight file's), so that no run makes one meanwhile, even on a file system
// without locks. Entries that are not regular files, files of that form
// without their mark (a user's, an rsync's), and every file whose lock
// cannot be taken, stay.
void remove_abandoned_files(int directory, std::string_view name);

// Removes every pending hidden file, whatever the units are doing, and lets
// no rename follow; for the interrupt, which ends the process.
void discard_pending_files();

}  // namespace record_io::detail
