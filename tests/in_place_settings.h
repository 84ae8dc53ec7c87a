#pragma once

// The surroundings in which a file whose records are replaced as a whole
// cannot simply be renamed over: the records are then gathered first and
// written over the old file in place. Each is set up around one file of a
// directory and undone when it ends; where it cannot be had here it says
// why, for the test to skip with.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fault_injection.h"
#include "program_run.h"

namespace test_support {

enum class InPlace {
  hard_link,              // a second link: renaming would cut it off
  mount_point,            // a file mounted over the name: the rename is refused (EBUSY)
  append_only_directory,  // no new file may be renamed or removed: gathered in memory
  unwritable_directory,   // the run (as nobody) may write the file but not the directory: in memory
};

inline const char* name_of(InPlace kind) {
  switch (kind) {
    case InPlace::hard_link: return "HardLink";
    case InPlace::mount_point: return "MountPoint";
    case InPlace::append_only_directory: return "AppendOnlyDirectory";
    case InPlace::unwritable_directory: return "UnwritableDirectory";
  }
  return "";
}

// Whether the records are gathered in a hidden file beside the old one (and
// so copied over it in pieces), or in memory.
inline bool gathered_in_a_file(InPlace kind) { return kind == InPlace::hard_link || kind == InPlace::mount_point; }

class InPlaceSetting {
 public:
  // `directory` holds the file `name` with `old_bytes` once this is made.
  InPlaceSetting(InPlace kind, const std::string& directory, const std::string& name, const std::string& old_bytes)
      : options(directory), watched_(directory + "/" + name) {
    std::string file = directory + "/" + name;
    write(file, old_bytes);
    switch (kind) {
      case InPlace::hard_link:
        watched_ = directory + "/other_link";
        if (::link(file.c_str(), watched_.c_str()) != 0) skip_reason_ = "this file system takes no hard links";
        break;
      case InPlace::mount_point:
        watched_ = directory + "/mounted";
        write(watched_, old_bytes);
        mount_ = std::make_unique<BindMount>(watched_, file);
        if (!mount_->mounted()) skip_reason_ = "mounting a file over another needs root";
        break;
      case InPlace::append_only_directory:
        mark_ = std::make_unique<AppendOnlyDirectory>(directory);
        if (!mark_->marked())
          skip_reason_ = "marking a directory append-only needs root and a file system that keeps the mark";
        break;
      case InPlace::unwritable_directory:
        if (::geteuid() != 0 || ::chown(file.c_str(), 65534, 65534) != 0) {
          skip_reason_ = "needs root, to give the file to the user nobody";
          break;
        }
        ::chmod(directory.c_str(), 0755);  // nobody may not make files in it
        options.unprivileged = true;
        break;
    }
  }

  // Empty when the setting is in place.
  const std::string& skip_reason() const { return skip_reason_; }
  // A path that shows the file's bytes as every link to it sees them.
  const std::string& watched() const { return watched_; }
  // The working directory, and the user, of a run in this setting.
  Options options;

 private:
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string watched_;
  std::string skip_reason_;
  std::unique_ptr<BindMount> mount_;
  std::unique_ptr<AppendOnlyDirectory> mark_;
};

// Interrupts a run while it copies new bytes over the file at `path` in
// place, with a second interrupt after the first: waits until the first
// byte is no longer `old_first` (the copy has begun), stops the run, sends
// SIGINT, lets it go on and sends SIGTERM. The handler takes the
// lower-numbered of two signals that wait for it, so the run is to end as
// SIGINT ends it. Tells whether the copy was caught under way (the file held
// neither of `whole_files` while the run stood stopped); false when it was
// not (the copy had ended, or the run with it, before the stop: the
// interrupt may then come after the run's end); nothing when the copy was
// never seen to begin and the run did not end.
inline std::optional<bool> interrupt_during_the_copy(ProgramRun& run, const std::string& path, char old_first,
                                                     std::initializer_list<std::string_view> whole_files) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + hang_limit;
  bool begun = false;
  bool ended = false;
  for (long i = 0; !begun && !ended && std::chrono::steady_clock::now() < deadline; ++i) {
    char first = old_first;
    begun = ::pread(fd, &first, 1, 0) == 1 && first != old_first;
    if (i % 1024 == 1023) ended = run.ended();
  }
  ::close(fd);
  if (!begun && !ended) return std::nullopt;
  const bool stopped = begun && run.pause();
  const std::string seen = read_file(path);
  const bool caught = stopped && std::find(whole_files.begin(), whole_files.end(), seen) == whole_files.end();
  run.signal(SIGINT);
  if (stopped) run.resume();
  run.signal(SIGTERM);
  return caught;
}

}  // namespace test_support
