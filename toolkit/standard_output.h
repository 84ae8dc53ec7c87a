#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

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

  std::ostream& stream() { return stream_; }

  // Writes what the stream holds: the system's words for why it could not
  // be written, or nothing.
  std::optional<std::string> write();

 private:
  // The text in pieces of one size, the last filled so far: a long text
  // (the import of a wide table prints a line for each column) grows
  // without a copy, and takes no more memory than its length and a piece.
  class HeldText : public std::streambuf {
   public:
    static constexpr std::size_t piece_size = 64 * 1024;

    const std::vector<std::unique_ptr<char[]>>& pieces() const { return pieces_; }
    // The length of piece `i`.
    std::size_t length(std::size_t i) const;

   protected:
    int_type overflow(int_type c) override;

   private:
    std::vector<std::unique_ptr<char[]>> pieces_;
  };

  HeldText text_;
  std::ostream stream_{&text_};
  bool closed_ = false;  // standard output was closed when the tool started
};

}  // namespace toolkit
