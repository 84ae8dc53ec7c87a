#pragma once

#include <string_view>

namespace record_io {

// How a connection treats a missing file: "old" wants it to exist,
// "unknown" creates it empty.
enum class ConnectStatus { old_file, unknown };

// Connects a unit to a file. The name is trimmed and reported by its full
// path.
void connect(int unit, std::string_view file_name, ConnectStatus status);

// Disconnects a unit; the file stays in place.
void disconnect(int unit);

// Positions a unit at the start of its file.
void rewind(int unit);

// Positions a unit at the start of its file for records that replace the
// whole file. They are gathered in a new file beside it (or, where none can
// be made there, in memory), and the old file stays as it was until
// `complete_replacement`; an interrupt, a failing statement or the program
// end before that removes the new file.
void begin_replacement(int unit);

// The records of `begin_replacement` take the old file's place: the new file
// is renamed over it, with the old file's owner, group, mode, ACL and user
// attributes. Where that cannot be done (a file with several links, one
// whose attributes cannot all be given, a directory that refuses the new
// file or its rename, a mount point), they are written over the old file in
// place, after the space for them is reserved (so that a full disk fails
// first, with "error during write" (38)), and an interrupt that comes
// meanwhile waits until they are all there. The unit goes on with the file
// that then has the name. A file that is not a regular file, or one
// connected read-only, is written as after `rewind`.
void complete_replacement(int unit);

// Removes the hidden new files of the unit's file (of `begin_replacement`)
// that runs ended without their removal (SIGKILL, a power loss) left beside
// it. A file that a live run holds is never taken. Only while the unit is
// connected for writing and holds its file's lock; otherwise nothing.
void remove_abandoned_files(int unit);

// The same for the hidden files of `connect_new_file` for `file_name` in
// the directory open on `directory`, where every run that makes them holds
// the lock of the unit's file: a run's own new files beside the weight file
// it holds, say.
void remove_abandoned_files(int unit, int directory, std::string_view file_name);

// Connects a unit to a file that is new as a whole and appears under the
// name `file_name` only once it is complete: a file of the run's own that
// must never be seen half written. The records written to the unit go to a
// hidden file ".<file_name>.XXXXXX" in the directory open on `directory` (a
// descriptor, or AT_FDCWD for the working directory), made and locked in
// one step. `complete_new_file` puts it on the disk and renames it over the
// name: an earlier file by that name, or a symbolic link, is replaced in one
// step, never followed or written in place, and nothing of it is copied.
// An interrupt, a failing statement, a disconnection or the program end
// before that removes the hidden file, and the name keeps what it had.
// `file_name` is one entry of the directory, without a '/'.
//
// A refused connection fails as any connection does (for example
// "permission to access file denied" (9) in a directory the run may not
// write); a failing write, sync or rename is "error during write" (38) with
// the system's error, and removes the hidden file before it is reported.
void connect_new_file(int unit, int directory, std::string_view file_name);

// The new file of `connect_new_file` takes its name, and the unit is
// disconnected.
void complete_new_file(int unit);

}  // namespace record_io
