#pragma once

#include <optional>
#include <string>

namespace toolkit {

// The whole of a file; nothing, with errno set, when it cannot be read (a
// directory among them) or holds more than 1 GiB (EFBIG: a device that
// never ends, say).
std::optional<std::string> file_bytes(const std::string& path);

}  // namespace toolkit
