#pragma once

// Runs a built program as a real process and collects what it writes:
// standard output and standard error byte for byte, and how it ended. Every
// wait is bounded; a run that does not end is killed and reported as a
// failure.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scratch_dir.h"

extern char** environ;

namespace test_support {

// Generous: only a hang reaches it.
constexpr std::chrono::seconds hang_limit{60};

struct Options {
  Options() = default;
  explicit Options(std::string working_directory) : directory(std::move(working_directory)) {}

  std::string directory;                       // the working directory of the run
  std::vector<std::string> environment;        // NAME=value, added to the test's own
  std::string input;                           // standard input, then closed; small enough for a pipe
  bool keep_input_open = false;                // for runs that read the console and are interrupted
  int input_descriptor = -1;                   // instead of a pipe: this descriptor as standard input
  bool output_closed = false;                  // standard output a pipe that nobody reads
  int output_descriptor = -1;                  // instead of a pipe: this descriptor as standard output
  bool errors_on_terminal = false;             // standard error a pseudo-terminal (raw), read as the pipe is
  bool unprivileged = false;                   // run as the user nobody (when the test runs as root)
  std::vector<int> ignored_signals;            // signals the run starts with ignored
  std::vector<int> closed_descriptors;         // of 0, 1, 2: closed when the run starts
  std::vector<std::pair<int, rlim_t>> limits;  // resource limits (RLIMIT_*, soft and hard) of the run
};

struct Result {
  std::string output;    // standard output
  std::string errors;    // standard error
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;        // the signal that ended the run, 0 when it exited
};

// The exit status the child gives when it could not become the user nobody,
// or the user nobody cannot reach the program.
constexpr int cannot_drop_privileges = 125;
// ... and when it could not set a resource limit.
constexpr int cannot_set_limit = 124;

// A copy of `program` that every user may run, for runs as the user
// nobody: the build tree may lie under a directory that only its owner can
// enter (a private home directory, mktemp -d). One copy of each program per
// test process, in a directory of its own under the temporary directory
// that is removed when the process ends; the program itself where no copy
// can be made.
inline std::string program_for_everyone(const std::string& program) {
  struct Copies {
    std::string directory;
    std::vector<std::pair<std::string, std::string>> made;  // program, copy
    ~Copies() {
      std::error_code ignored;
      if (!directory.empty()) std::filesystem::remove_all(directory, ignored);
    }
  };
  static Copies copies;
  for (const auto& [original, copy] : copies.made)
    if (original == program) return copy;
  std::error_code error;
  if (copies.directory.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path(error) / "qv_programs_XXXXXX").string();
    if (error || ::mkdtemp(pattern.data()) == nullptr) return program;
    copies.directory = pattern;
    ::chmod(copies.directory.c_str(), 0755);
  }
  std::string copy = copies.directory + "/" + std::to_string(copies.made.size()) + "_" +
                     std::filesystem::path(program).filename().string();
  if (!std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing, error) ||
      ::chmod(copy.c_str(), 0755) != 0)
    return program;
  copies.made.emplace_back(program, copy);
  return copy;
}

// A started program: feed its console, wait for what it writes, signal it,
// and collect its end.
class ProgramRun {
 public:
  ProgramRun(const std::string& program, const std::vector<std::string>& arguments, const Options& options) {
    start(program, arguments, options);
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    close_fd(input_);
    close_fd(output_);
    close_fd(errors_);
  }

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
    return wait_until([&] { return result_.output.find(text) != std::string::npos; });
  }

  // Waits until the file at `path` holds `text`, likewise.
  bool wait_for_file(const std::string& path, std::string_view text) {
    return wait_until([&] { return read_file(path).find(text) != std::string::npos; });
  }

  void signal(int signal_number) { ::kill(pid_, signal_number); }
  // The run's process, until `finish` collects it.
  pid_t pid() const { return pid_; }

  // Stops the run (SIGSTOP) and waits until it has stopped, so that what it
  // was doing can be looked at; false when it ended first.
  bool pause() {
    ::kill(pid_, SIGSTOP);
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WSTOPPED | WEXITED | WNOWAIT) != 0) {
      if (errno != EINTR) return false;
    }
    return info.si_code == CLD_STOPPED;
  }
  void resume() { ::kill(pid_, SIGCONT); }
  // Whether the run has ended (it is still to be collected by `finish`).
  bool ended() const {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
  }

  // Reads both streams to their end and collects the exit status. The
  // console input is closed first unless `keep_input` is set (a run that is
  // being interrupted must not see the end of its input).
  Result finish(bool keep_input = false) {
    if (!keep_input) close_input();
    auto deadline = std::chrono::steady_clock::now() + hang_limit;
    while (streams_open() && std::chrono::steady_clock::now() < deadline) pump(deadline);
    if (streams_open()) {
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

  // A pseudo-terminal in the place of a pipe: the reading end its master,
  // the writing end its terminal, which passes bytes as they are.
  static void make_terminal(int ends[2]) {
    ends[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ends[0] < 0 || ::grantpt(ends[0]) != 0 || ::unlockpt(ends[0]) != 0)
      throw std::runtime_error("no pseudo-terminal");
    ends[1] = ::open(::ptsname(ends[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios raw{};
    if (ends[1] < 0 || ::tcgetattr(ends[1], &raw) != 0) throw std::runtime_error("no pseudo-terminal");
    ::cfmakeraw(&raw);
    ::tcsetattr(ends[1], TCSANOW, &raw);
  }

  void start(const std::string& program, const std::vector<std::string>& arguments, const Options& options) {
    // A run that ended early must fail the test, not kill it when the test
    // writes to its console.
    ::signal(SIGPIPE, SIG_IGN);
    // Everything the child needs is built before the fork.
    bool as_nobody = options.unprivileged && ::geteuid() == 0;
    std::vector<std::string> words{as_nobody ? program_for_everyone(program) : program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string_view entry(*e);
      // The console and report redirections, and the programs' settings, are
      // the test's to choose; all but the instruction set, which the suite
      // sets for a second run of the tests on the portable kernels.
      if (entry.starts_with("FORT0=") || entry.starts_with("FORT5=") || entry.starts_with("FORT6=") ||
          (entry.starts_with("QV_") && !entry.starts_with("QV_INSTRUCTION_SET=")))
        continue;
      // A variable the test gives replaces the inherited one.
      auto given = [&entry](const std::string& g) {
        return entry.substr(0, entry.find('=') + 1) == g.substr(0, g.find('=') + 1);
      };
      if (std::any_of(options.environment.begin(), options.environment.end(), given)) continue;
      environment.emplace_back(entry);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);

    int in[2] = {-1, -1};
    int out[2];
    int err[2];
    if (options.input_descriptor < 0) make_pipe(in);
    make_pipe(out);
    if (options.errors_on_terminal)
      make_terminal(err);
    else
      make_pipe(err);
    if (options.output_closed || options.output_descriptor >= 0) close_fd(out[0]);

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      int input = options.input_descriptor >= 0 ? options.input_descriptor : in[0];
      ::dup2(input, STDIN_FILENO);
      ::dup2(options.output_descriptor >= 0 ? options.output_descriptor : out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      if (!options.directory.empty() && ::chdir(options.directory.c_str()) != 0) ::_exit(126);
      // A clean start whatever the test runner inherited: no blocked or
      // ignored signals, so that an interrupt reaches the run even when the
      // tests run in the background.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int s : {SIGINT, SIGQUIT, SIGHUP, SIGTERM, SIGPIPE}) ::signal(s, SIG_DFL);
      for (int s : options.ignored_signals) ::signal(s, SIG_IGN);
      for (int fd : options.closed_descriptors) ::close(fd);
      for (auto [resource, limit] : options.limits) {
        rlimit both{limit, limit};
        if (::setrlimit(resource, &both) != 0) ::_exit(cannot_set_limit);
      }
      if (as_nobody) {
        constexpr uid_t nobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
          ::_exit(cannot_drop_privileges);
        // A temporary directory that nobody may enter leaves the copy out of reach.
        if (::access(argv[0], X_OK) != 0) ::_exit(cannot_drop_privileges);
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

  bool streams_open() const { return output_ >= 0 || errors_ >= 0; }

  // Takes what the streams hold meanwhile, so that the run never waits on a
  // full pipe; looks again at least every few milliseconds.
  template <class Condition>
  bool wait_until(Condition reached) {
    auto deadline = std::chrono::steady_clock::now() + hang_limit;
    while (!reached()) {
      if (!streams_open() || std::chrono::steady_clock::now() >= deadline) return reached();
      pump(std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)));
    }
    return true;
  }

  // Takes what is there on either stream, waiting for it until `until`; a
  // stream that has ended is closed.
  void pump(std::chrono::steady_clock::time_point until) {
    pollfd fds[2] = {{output_, POLLIN, 0}, {errors_, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    int ready = ::poll(fds, 2, static_cast<int>(std::max<long long>(left.count(), 0)));
    if (ready <= 0) return;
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
  }

  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  int errors_ = -1;
  Result result_;
};

// Runs `program` without arguments in `dir` with `console_input` as its
// standard input, to its end.
inline Result run_program(const ScratchDir& dir, const std::string& program, std::string_view console_input) {
  Options options(dir.path());
  options.input = std::string(console_input);
  return ProgramRun(program, {}, options).finish();
}

}  // namespace test_support
