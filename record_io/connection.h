#pragma once

#include <string_view>

namespace record_io {

// Connects a unit to a file. Status "old" (the file must exist) or
// "unknown" (a missing file is created empty), matched without regard to
// case and trailing blanks. The name is trimmed and reported by its full path.
void connect(int unit, std::string_view file_name, std::string_view status);

// Disconnects a unit; the file stays in place.
void disconnect(int unit);

// Positions a unit at the start of its file.
void rewind(int unit);

}  // namespace record_io
