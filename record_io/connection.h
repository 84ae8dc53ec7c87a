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
// whole file. They go to a new file beside it, and the old file stays as it
// was until `complete_replacement` puts the new one in its place; an
// interrupt, a failing statement or the program end before that removes the
// new file. A file that is not a regular file with one link, one connected
// read-only, or one beside which no new file can be made, is written in
// place, as after `rewind`.
void begin_replacement(int unit);

// The new file of `begin_replacement` takes the old one's place, under the
// old name; the unit goes on with it.
void complete_replacement(int unit);

}  // namespace record_io
