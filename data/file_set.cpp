#include "data/file_set.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

namespace data {
namespace {

// The new files not yet placed, for the signal handler: fixed storage that
// the handler only reads, and a count that says how much of it is in use.
constexpr std::size_t most_files = 8;
constexpr std::size_t longest_path = 4096;
char pending_paths[most_files][longest_path];
std::atomic<std::size_t> pending_count{0};

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void remove_pending_and_end(int signal_number) {
  std::size_t n = pending_count.load();
  for (std::size_t i = 0; i < n; ++i) ::unlink(pending_paths[i]);
  // Then end as the signal would have: 128 plus its number for the shell.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

void install_handler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  struct sigaction action {};
  action.sa_handler = remove_pending_and_end;
  sigemptyset(&action.sa_mask);
  for (int s : ending_signals) sigaddset(&action.sa_mask, s);
  for (int s : ending_signals) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    if (old.sa_handler != SIG_IGN) ::sigaction(s, &action, nullptr);
  }
}

// The handler's list follows the set's; the signals wait while it changes.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : ending_signals) sigaddset(&held, s);
    ::sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void set_pending(const std::vector<std::string>& paths) {
  SignalsHeld held;
  std::size_t n = 0;
  for (const std::string& path : paths)
    if (n < most_files && path.size() < longest_path) {
      path.copy(pending_paths[n], path.size());
      pending_paths[n][path.size()] = '\0';
      ++n;
    }
  pending_count.store(n);
}

bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileSet::FileSet(bool replace_existing) : replace_existing_(replace_existing) { install_handler(); }

FileSet::~FileSet() {
  if (placed_) return;
  set_pending({});
  for (const Entry& entry : entries_) ::unlink(entry.written_at.c_str());
}

bool FileSet::write(const std::string& path, const std::string& bytes, int& error) {
  std::filesystem::path final_path(path);
  std::string pattern = (final_path.parent_path() / ("." + final_path.filename().string() + ".XXXXXX")).string();
  int fd = -1;
  {
    SignalsHeld held;  // a file made is a file the handler knows
    fd = ::mkstemp(pattern.data());
    if (fd >= 0) {
      entries_.push_back({path, pattern});
      std::vector<std::string> pending;
      for (const Entry& entry : entries_) pending.push_back(entry.written_at);
      set_pending(pending);
    }
  }
  if (fd < 0) {
    error = errno;
    return false;
  }
  // mkstemp gives 0600; the files are the user's, as any new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool whole = ::fchmod(fd, 0666 & ~mask) == 0 && write_all(fd, bytes) && ::fsync(fd) == 0;
  if (!whole) error = errno;
  if (::close(fd) != 0 && whole) {
    whole = false;
    error = errno;
  }
  return whole;
}

const std::string& FileSet::written_at(const std::string& path) const {
  for (const Entry& entry : entries_)
    if (entry.path == path) return entry.written_at;
  throw std::logic_error("no file written for " + path);
}

bool FileSet::place(std::string& failed_path, int& error) {
  std::vector<std::string> took_name;  // the names that were free before
  bool ok = true;
  for (const Entry& entry : entries_) {
    bool was_free = ::access(entry.path.c_str(), F_OK) != 0;
    if (replace_existing_) {
      ok = ::rename(entry.written_at.c_str(), entry.path.c_str()) == 0;
    } else {
      // A link fails where the name is taken, so nothing is overwritten;
      // where the file system has no links, a free name is renamed to.
      ok = ::link(entry.written_at.c_str(), entry.path.c_str()) == 0;
      if (ok) {
        ::unlink(entry.written_at.c_str());
      } else if ((errno == EPERM || errno == EOPNOTSUPP) && was_free) {
        ok = ::rename(entry.written_at.c_str(), entry.path.c_str()) == 0;
      }
    }
    if (!ok) {
      failed_path = entry.path;
      error = errno;
      break;
    }
    if (was_free) took_name.push_back(entry.path);
  }
  if (ok) {
    set_pending({});
    placed_ = true;
    return true;
  }
  for (const std::string& path : took_name) ::unlink(path.c_str());
  return false;
}

}  // namespace data
