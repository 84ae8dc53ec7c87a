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

}  // namespace record_io
