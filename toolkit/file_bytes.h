#pragma once

#include <optional>
#include <string>

namespace toolkit {

// The whole of a file; nothing, with errno set, when it cannot be read (a
// directory among them) or holds more than 1 GiB (EFBIG: a device that
// never ends, say).
std::optional<std::string> file_bytes(const std::string& path);

// A FIFO gives what its writer sends, once, and only when a writer comes: a
// tool that read it would wait for the writer, and take what it sends from
// the reader it was meant for. The files a tool reads whole, but a table,
// are left unread when they are FIFOs.
bool is_fifo(const std::string& path);

// What a message says of such a file.
inline constexpr char fifo_left_unread[] =
    "is a FIFO, which is left unread: reading it would wait for a writer and take what it sends";

}  // namespace toolkit
