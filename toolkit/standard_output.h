#pragma once

#include <optional>
#include <sstream>
#include <string>

namespace toolkit {

// What a tool prints on standard output, held until its end and written
// whole there, so that a write that fails (a full disk, a closed
// descriptor) is known and told, not lost in a buffer at exit: a script's
// `qvdata score x > result.tsv` must not get status 0 and an empty file.
class StandardOutput {
 public:
  // Opens /dev/null on each closed standard descriptor first: a file the
  // tool opens would otherwise take it, and receive what the tool prints.
  StandardOutput();

  std::ostream& stream() { return text_; }

  // Writes what the stream holds: the system's words for why it could not
  // be written, or nothing.
  std::optional<std::string> write();

 private:
  std::ostringstream text_;
  bool closed_ = false;  // standard output was closed when the tool started
};

}  // namespace toolkit
