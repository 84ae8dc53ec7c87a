#pragma once

// Runs the record I/O driver as a real process in a temporary directory and
// collects what it writes: standard output and standard error byte for byte
// and the exit status. Every wait is bounded; a run that does not end is
// killed and reported as a failure.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace driver_process {

namespace fs = std::filesystem;

// Generous: only a hang reaches it.
constexpr std::chrono::seconds hang_limit{60};

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "record_io_units_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern).string();
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The full path of a name in the directory, as a report shows it.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool exists(std::string_view name) const { return fs::exists(file(name)); }

 private:
  std::string path_;
};

struct Options {
  Options() = default;
  explicit Options(std::string working_directory) : directory(std::move(working_directory)) {}

  std::string directory;                 // the working directory of the run
  std::vector<std::string> environment;  // NAME=value, added to the test's own
  std::string input;                     // standard input, then closed
  bool keep_input_open = false;          // for runs that read the console and are interrupted
  int input_descriptor = -1;             // instead of a pipe: this descriptor as standard input
  bool output_closed = false;            // standard output a pipe that nobody reads
  bool unprivileged = false;             // run as the user nobody (when the test runs as root)
  std::vector<int> ignored_signals;      // signals the run starts with ignored
};

struct Result {
  std::string output;  // standard output
  std::string errors;  // standard error
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;
};

// The exit status the child gives when it could not become the user nobody.
constexpr int cannot_drop_privileges = 125;

inline std::string driver_path() { return DRIVER_PATH; }

// A started driver: feed its console, wait for its output, signal it, and
// collect its end.
class DriverRun {
 public:
  // The driver's arguments: its statements, after --disturb-fp if wanted.
  DriverRun(const std::vector<std::string>& statements, const Options& options) {
    std::vector<std::string> arguments{driver_path()};
    arguments.insert(arguments.end(), statements.begin(), statements.end());
    start(arguments, options);
  }
  DriverRun(const DriverRun&) = delete;
  DriverRun& operator=(const DriverRun&) = delete;
  ~DriverRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_fd(input_);
    close_fd(output_);
    close_fd(errors_);
  }

  pid_t pid() const { return pid_; }

  void send_input(std::string_view text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  void close_input() { close_fd(input_); }

  // Waits until standard output holds `text`; false when the run ends or the
  // hang limit passes first.
  bool wait_for_output(std::string_view text) {
    auto deadline = std::chrono::steady_clock::now() + hang_limit;
    while (result_.output.find(text) == std::string::npos) {
      if (!pump(deadline)) return result_.output.find(text) != std::string::npos;
    }
    return true;
  }

  void signal(int signal_number) { ::kill(pid_, signal_number); }

  // Reads both streams to their end and collects the exit status. The
  // console input is closed first unless `keep_input` is set (a run that is
  // being interrupted must not see the end of its input).
  Result finish(bool keep_input = false) {
    if (!keep_input) close_input();
    auto deadline = std::chrono::steady_clock::now() + hang_limit;
    while (pump(deadline)) {
    }
    if (output_ >= 0 || errors_ >= 0) {
      // Still running at the hang limit.
      ::kill(pid_, SIGKILL);
      result_.errors += "\n[killed: the run did not end]";
    }
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status)) result_.exit_status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
    return result_;
  }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  static void make_pipe(int ends[2]) {
    if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }

  void start(const std::vector<std::string>& arguments, const Options& options) {
    // A run that ended early must fail the test, not kill it when the test
    // writes to its console.
    ::signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is built before the fork.
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      // The console and report redirections are the test's to choose.
      if (entry.starts_with("FORT0=") || entry.starts_with("FORT5=") || entry.starts_with("FORT6=")) continue;
      environment.emplace_back(entry);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    int in[2] = {-1, -1};
    int out[2];
    int err[2];
    if (options.input_descriptor < 0) make_pipe(in);
    make_pipe(out);
    make_pipe(err);
    if (options.output_closed) close_fd(out[0]);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int input = options.input_descriptor >= 0 ? options.input_descriptor : in[0];
      ::dup2(input, STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
      // A clean start whatever the test runner inherited: no blocked or
      // ignored signals.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
      for (int s : options.ignored_signals) ::signal(s, SIG_IGN);
      if (options.unprivileged && ::geteuid() == 0) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
          ::_exit(cannot_drop_privileges);
      }
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    if (in[0] >= 0) ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    input_ = in[1];
    output_ = out[0];
    errors_ = err[0];
    if (!options.input.empty()) send_input(options.input);
    if (!options.keep_input_open) close_input();
  }

  // Takes what is there on either stream; false once both have ended or the
  // deadline has passed.
  bool pump(std::chrono::steady_clock::time_point deadline) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    if (output_ < 0 && errors_ < 0) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) return true;
    if (ready <= 0) return false;
    std::string* targets[2] = {&result_.output, &result_.errors};
    int* descriptors[2] = {&output_, &errors_};
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close_fd(*descriptors[i]);
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  Result result_;
};

// Runs the statements to the end of the run.
inline Result run(const std::vector<std::string>& statements, const Options& options) {
  DriverRun process(statements, options);
  return process.finish();
}

// The bytes of records as they are written: each ends with CR LF.
inline std::string records(std::initializer_list<std::string_view> lines) {
  std::string bytes;
  for (std::string_view line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

// The report of a severe error, built from its parts: the system's
// description of the error code (none for 0), then the report line.
inline std::string severe_report(int system_error, int number, std::string_view message) {
  std::string text;
  if (system_error != 0) text += std::string("forrtl: ") + std::strerror(system_error) + "\n";
  text += "forrtl: severe (" + std::to_string(number) + "): " + std::string(message) + "\n";
  return text;
}

}  // namespace driver_process
