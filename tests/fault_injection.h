#pragma once

// Conditions that hostile surroundings give a run: a small file system, a
// file mounted over another, a directory that keeps its files, a FIFO at
// the other end, hidden files left beside a file. Every wait is bounded.

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace test_support {

// The names in `directory` that begin with a period (hidden files).
inline std::vector<std::string> hidden_files(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    std::string name = entry.path().filename().string();
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

inline ino_t inode_of(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// A tmpfs of `bytes` mounted on a fresh directory, unmounted when it ends.
// Mounting needs root; `mounted()` tells whether it worked.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(std::size_t bytes) {
    std::string pattern = (std::filesystem::temp_directory_path() / "record_io_tmpfs_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    path_ = std::filesystem::canonical(pattern).string();
    std::string size = "size=" + std::to_string(bytes);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, size.c_str()) == 0;
    if (mounted_) ::chmod(path_.c_str(), 0755);
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    if (!path_.empty()) ::rmdir(path_.c_str());
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  bool mounted_ = false;
};

// A file mounted over another (a bind mount), unmounted when it ends.
// Mounting needs root; `mounted()` tells whether it worked.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target) : target_(target) {
    mounted_ = ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
  }
  ~BindMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string target_;
  bool mounted_ = false;
};

// A directory marked append-only for as long as this lives: it takes new
// files but refuses to rename or remove any. Marking needs root and a file
// system that keeps the mark; `marked()` tells whether it worked.
class AppendOnlyDirectory {
 public:
  explicit AppendOnlyDirectory(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_APPEND_FL;
    marked_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~AppendOnlyDirectory() {
    int flags = 0;
    if (marked_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_APPEND_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  AppendOnlyDirectory(const AppendOnlyDirectory&) = delete;
  AppendOnlyDirectory& operator=(const AppendOnlyDirectory&) = delete;
  bool marked() const { return marked_; }

 private:
  int fd_;
  bool marked_ = false;
};

// A file marked immutable (chattr +i) for as long as this lives: it can be
// neither written, renamed nor removed, nor replaced by a rename. Marking
// needs root and a file system that keeps the mark; `marked()` tells
// whether it worked.
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_IMMUTABLE_FL;
    marked_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~ImmutableFile() {
    int flags = 0;
    if (marked_ && ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    if (fd_ >= 0) ::close(fd_);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool marked() const { return marked_; }

 private:
  int fd_;
  bool marked_ = false;
};

// The program and arguments that run `program` under strace with its
// `nth` fsync failing with EIO (strace's fault injection, which traces only
// fsync); nothing where strace is missing or may not trace here (a
// container that refuses ptrace, say).
inline std::optional<std::vector<std::string>> with_failing_fsync(int nth, const std::string& program,
                                                                  std::vector<std::string> arguments = {}) {
  static const std::string strace = [] {
    const char* path = ::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t at = 0; at <= directories.size();) {
      std::size_t colon = std::min(directories.find(':', at), directories.size());
      std::string candidate = directories.substr(at, colon - at) + "/strace";
      if (::access(candidate.c_str(), X_OK) == 0 &&
          ::system((candidate + " -f -qq --seccomp-bpf -o /dev/null -e trace=fsync -e inject=fsync:error=EIO "
                                "/bin/true > /dev/null 2>&1")
                       .c_str()) == 0)
        return candidate;
      at = colon + 1;
    }
    return std::string();
  }();
  if (strace.empty()) return std::nullopt;
  // The address sanitizer's leak check cannot run under a tracer; the
  // run's other checks stay.
  const char* given = ::getenv("ASAN_OPTIONS");
  const std::string sanitizer_options =
      "ASAN_OPTIONS=" + (given != nullptr ? std::string(given) + ":" : std::string()) + "detect_leaks=0";
  std::vector<std::string> words = {strace,        "-E",        sanitizer_options,
                                    "-f",          "-qq",       "--seccomp-bpf",
                                    "-o",          "/dev/null", "-e",
                                    "trace=fsync", "-e",        "inject=fsync:error=EIO:when=" + std::to_string(nth),
                                    "--",          program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

constexpr std::chrono::seconds fifo_limit{20};

// Everything written to the FIFO at `path` by its first writer, up to that
// writer's end of file; nothing when no writer comes, or its end does not,
// within the limit. It waits without blocking, so it never hangs.
inline std::optional<std::string> read_fifo(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + fifo_limit;
  std::string bytes;
  bool writer_seen = false;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Linux shows POLLHUP only once a writer has come and gone.
    if (::poll(&p, 1, 50) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      writer_seen = true;
      bytes.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 && (writer_seen || (p.revents & POLLHUP) != 0)) {
      ::close(fd);
      return bytes;
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  return std::nullopt;
}

// Writes `bytes` to the FIFO at `path` as soon as a reader has opened it,
// then closes it; false when no reader comes within the limit.
inline bool write_fifo(const std::string& path, std::string_view bytes) {
  auto deadline = std::chrono::steady_clock::now() + fifo_limit;
  int fd = -1;
  while ((fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (errno != ENXIO || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::fcntl(fd, F_SETFL, 0);
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return done == bytes.size();
}

}  // namespace test_support
