#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace record_io {

namespace detail {
class NewFile;
}

// What a set of new files does with a name that another entry has.
enum class TakenName {
  replaced,  // the new file takes its place (a directory is never replaced)
  kept,      // the set is not placed (EEXIST): nothing is ever overwritten
};

// Where a file of the set takes its name when a symbolic link has it.
enum class LinkedName {
  replaced,  // the link itself is replaced by the file, never followed
  followed,  // the file the link points to is replaced, as the weight file is
};

// New files that take their names together or not at all: the files of one
// import, say. Each is written beside its name as a hidden file (the new
// files of record_io/detail/new_file.h, which the programs' own new files
// are too), in pieces as its bytes come, and only once every one is
// complete does `place` give them their names, in one step each; the
// entries the names had are kept until every name is taken, so that a
// failure at one name gives the names before it back what they had. A set
// that is not placed removes its files, and so does an interrupt (the
// programs' handler, or `start_tool_interrupt_handler`), which waits until
// a placing under way is done or undone.
class NewFileSet {
 public:
  NewFileSet(TakenName taken, LinkedName linked);
  NewFileSet(const NewFileSet&) = delete;
  NewFileSet& operator=(const NewFileSet&) = delete;
  // Removes every file not placed; the names keep what they had.
  ~NewFileSet();

  // Begins the new file that is to take the name `path` (relative to the
  // working directory, or absolute); its number in the set, or nothing
  // (errno) when its directory refuses it.
  std::optional<std::size_t> add(std::string_view path);
  // Adds `bytes` to the end of file `file`; false (errno) when the file
  // system refuses them (a full disk, say).
  bool write(std::size_t file, std::string_view bytes);
  // A name by which the program may read file `file` before it is placed,
  // with every byte written so far; nothing (errno) when its bytes cannot be
  // written out.
  std::optional<std::string> path_to_read(std::size_t file);
  // Puts every file on the disk and gives each its name, in the order they
  // were added; false when a step is refused, with the path of the file that
  // failed and errno: every name then has what it had, but in a directory
  // marked append-only, which gives up no name it has taken.
  bool place(std::string& failed_path);

 private:
  struct File;
  bool flush(File& file);

  TakenName taken_;
  LinkedName linked_;
  std::vector<File> files_;
};

}  // namespace record_io
