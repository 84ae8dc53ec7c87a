#pragma once

// Runs the built training program as a real process in a scratch directory,
// with the console answers on its standard input.

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace quendar_test {

// A fresh directory of its own, removed with everything in it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string base = std::filesystem::temp_directory_path().string() + "/quendar_XXXXXX";
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    // The program reports full paths with symbolic links resolved.
    path_ = std::filesystem::canonical(name.data()).string();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }
  void write(std::string_view name, std::string_view content) const {
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << content;
  }
  std::string read(std::string_view name) const {
    std::ifstream in(file(name), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  bool exists(std::string_view name) const { return std::filesystem::exists(file(name)); }

 private:
  std::string path_;
};

struct RunResult {
  bool exited = false;  // false: ended by a signal
  int exit_status = -1;
  std::string console;  // standard output
  std::string errors;   // standard error
};

// Runs Quendar in `directory` with `console_input` on its standard input; if
// `interrupt_when` is given, sends the console interrupt once the file
// `watched` in the directory contains that text.
inline RunResult run_quendar(const ScratchDirectory& directory, std::string_view console_input,
                             std::string_view watched = {}, std::string_view interrupt_when = {}) {
  ScratchDirectory console;
  console.write("stdin", console_input);
  std::string in = console.file("stdin"), out = console.file("stdout"),
              err = console.file("stderr");
  // The environment without the variables that redirect the console and the reports.
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    std::string_view entry(*v);
    if (entry.starts_with("FORT0=") || entry.starts_with("FORT5=") || entry.starts_with("FORT6="))
      continue;
    variables.emplace_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string program = QUENDAR_PATH;
  char* argv[] = {program.data(), nullptr};

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    int in_fd = ::open(in.c_str(), O_RDONLY);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0 || ::chdir(directory.path().c_str()) != 0)
      ::_exit(250);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    // The interrupt must reach the program even when the test runs in the background.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    ::sigaction(SIGINT, &default_action, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execve(argv[0], argv, envp.data());
    ::_exit(251);
  }

  int status = 0;
  if (!interrupt_when.empty()) {
    // Safety net only: a program that never reaches the awaited state is killed.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
      if (::waitpid(pid, &status, WNOHANG) == pid) break;
      if (directory.read(watched).find(interrupt_when) != std::string::npos) {
        ::kill(pid, SIGINT);
        ::waitpid(pid, &status, 0);
        break;
      }
      if (std::chrono::steady_clock::now() > give_up) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  } else {
    ::waitpid(pid, &status, 0);
  }

  RunResult result;
  result.exited = WIFEXITED(status);
  result.exit_status = result.exited ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.console = console.read("stdout");
  result.errors = console.read("stderr");
  return result;
}

// Records as the program writes them: each ends with CR LF.
inline std::string records(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// A text padded with blanks to `width` characters.
inline std::string padded(std::string_view text, std::size_t width) {
  std::string s(text);
  s.resize(width, ' ');
  return s;
}

}  // namespace quendar_test
