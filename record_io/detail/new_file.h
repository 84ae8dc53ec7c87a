#pragma once

#include <sys/types.h>

#include <memory>
#include <span>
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
// that the removal never takes a live run's file either.
//
// In a directory marked append-only or immutable, which would take the
// hidden file but never let it be renamed or removed, the file has no name
// at all until it takes its own, and it can then take only a free one.
//
// Until it takes its name it is among the pending files: its destruction, a
// failure or the interrupt (`discard_pending_files`) removes it. Every name
// is taken relative to a descriptor of the directory, held from the
// creation on, so that a directory moved meanwhile changes nothing.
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
  // Empty while the file has no name (in a directory that keeps its files).
  const std::string& hidden_name() const { return hidden_name_; }
  bool renamed() const { return renamed_; }

  // Puts the file's bytes on the disk; false (with errno) when the file
  // system reports that they may not all be there, as a quota or a server
  // can only at this point.
  bool sync() const;
  // Renames the hidden file over the name; false (with errno) when that is
  // refused, and the hidden file stays. A file without a name takes a free
  // name only (EPERM where the name is taken). The descriptor stays open
  // and locked.
  bool rename_over_name();
  // After the rename: the descriptor, and with it the lock, passes to the
  // caller.
  int release_descriptor();

  // Puts `files` in place together: each takes its name, or none does. With
  // `replace`, a name that another entry has (a file, a symbolic link, never
  // a directory) is replaced; without it, such a name fails the set with
  // EEXIST. Every name is looked at before any is taken, and the entries
  // they had are kept until every file has its name and the directories
  // hold the new names on the disk; then they are removed. An interrupt
  // waits until the set is in place or put back. False (with errno, and the
  // file that failed in `failed`) when a step is refused: every name then
  // has what it had, but where the directory refuses even that (one marked
  // append-only).
  static bool place_together(std::span<NewFile* const> files, bool replace, std::size_t& failed);

 private:
  NewFile(int directory, int descriptor, std::string name, std::string hidden_name);
  // Links the file without a name to `name`, which must be free.
  bool link_to(const std::string& name) const;

  int directory_;
  int descriptor_;
  std::string name_;
  std::string hidden_name_;
  bool renamed_ = false;
};

// Whether the directory open on `directory` is marked append-only or
// immutable: it would take a new file but refuse to rename or remove it.
bool directory_keeps_its_files(int directory);

// Puts the entries of the directory open on `directory` on the disk, so
// that a name renamed there stays renamed after a power loss. A file system
// that cannot do it (EINVAL, EROFS) has reported no loss; false (with
// errno) on any other failure.
bool sync_directory(int directory);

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
// no file take its name afterwards; for the interrupt, which ends the
// process.
void discard_pending_files();

}  // namespace record_io::detail
