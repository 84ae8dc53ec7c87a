#pragma once

// Runs the real programs in a temporary working directory and builds the
// records they are expected to write. Shared by the Vosmerk end-to-end tests.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vosmerk_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with
// everything in it when the test ends. Programs run in `work()`; the console
// streams of a run are kept beside it, so they never mix with the files the
// program sees.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "vosmerk_test_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = fs::canonical(pattern);
    fs::create_directory(root_ / "work");
  }
  ~TempDir() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const fs::path& root() const { return root_; }
  fs::path work() const { return root_ / "work"; }
  // The full path a program reports for a file of the working directory.
  std::string full_path(std::string_view name) const { return (work() / name).string(); }

  void write(std::string_view name, std::string_view bytes) const {
    std::ofstream out(work() / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::string read(std::string_view name) const { return read_bytes(work() / name); }
  bool exists(std::string_view name) const { return fs::exists(work() / name); }

  static std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

 private:
  fs::path root_;
};

struct RunResult {
  std::string console;  // standard output
  std::string errors;   // standard error
  int exit_status = -1;
};

// Runs `program` in the working directory of `dir` with `console_input` as
// its standard input, and waits for it to end.
inline RunResult run_program(const TempDir& dir, const char* program, std::string_view console_input) {
  fs::path in_path = dir.root() / "console.in";
  fs::path out_path = dir.root() / "console.out";
  fs::path err_path = dir.root() / "console.err";
  {
    std::ofstream in(in_path, std::ios::binary | std::ios::trunc);
    in.write(console_input.data(), static_cast<std::streamsize>(console_input.size()));
  }
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || out < 0 || err < 0 || ::chdir(dir.work().c_str()) != 0) ::_exit(127);
    ::dup2(in, STDIN_FILENO);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    // The console and the error reports stay on the streams captured here.
    ::unsetenv("FORT0");
    ::unsetenv("FORT5");
    ::unsetenv("FORT6");
    ::execl(program, program, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  RunResult result;
  result.console = TempDir::read_bytes(out_path);
  result.errors = TempDir::read_bytes(err_path);
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// Records as a program writes them: each ends with CR LF.
inline std::string records(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Input records as a user writes them: each ends with LF.
inline std::string lines(std::initializer_list<std::string_view> items) {
  std::string text;
  for (std::string_view line : items) {
    text += line;
    text += '\n';
  }
  return text;
}

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// `text` cut or blank-padded to n characters, as a text item of n characters holds it.
inline std::string padded(std::string_view text, std::size_t n) {
  std::string field(text.substr(0, n));
  field.resize(n, ' ');
  return field;
}

// A list-directed integer field: right-justified in 12 columns.
inline std::string integer_field(std::int32_t value) {
  std::string digits = std::to_string(value);
  return blanks(12 - digits.size()) + digits;
}

// The console records of the prompt, its empty record and the hint.
inline std::string prompt_records() {
  return records({blanks(5) + "Please give me the file for parameter", "",
                  " You can enter Vosmerk.Par as the file name"});
}

// The echo of a parameter record with a text value: the text opens the
// record behind one blank, the remark follows it directly.
inline std::string text_echo(std::string_view value, std::string_view remark) {
  return records({" " + padded(value, 20) + padded(remark, 20)});
}

// The echo of a parameter record with a count: the 12-column integer field,
// then the remark directly.
inline std::string count_echo(std::int32_t value, std::string_view remark) {
  return records({integer_field(value) + padded(remark, 20)});
}

inline std::string results_line(std::string_view results_file) {
  return records({" Results will be stored in  " + padded(results_file, 20)});
}

// The four heading records of the results table, column by column.
inline std::string table_heading() {
  return records({blanks(5) + "For dataset " + blanks(5) + "Calculated Output",
                  blanks(6) + "(Strata)" + blanks(14) + "(DF)",
                  blanks(5) + std::string(12, '-') + blanks(5) + std::string(17, '-'), ""});
}

// One results row: the label in columns 8 to 17, the six columns of the
// scaled output in columns 28 to 33.
inline std::string table_row(std::string_view label, std::string_view f6_3) {
  return records({blanks(7) + padded(label, 10) + blanks(10) + std::string(f6_3)});
}

}  // namespace vosmerk_test

namespace vosmerk_test {

// The seven records of a prediction parameter file, each a value and a
// one-word remark.
struct PredictionParameters {
  std::string weight_file = "weights.dat";
  std::string dataset_file = "datasets.dat";
  std::string results_file = "results.dat";
  std::int32_t inputs = 0;
  std::int32_t hidden = 0;
  std::int32_t outputs = 0;
  std::int32_t datasets = 0;

  static constexpr std::string_view weight_remark = "weightfile";
  static constexpr std::string_view dataset_remark = "datasetfile";
  static constexpr std::string_view results_remark = "resultsfile";
  static constexpr std::string_view inputs_remark = "inputneurons";
  static constexpr std::string_view hidden_remark = "hiddenneurons";
  static constexpr std::string_view outputs_remark = "outputneurons";
  static constexpr std::string_view datasets_remark = "datasets";

  std::string file_text() const {
    auto record = [](std::string_view value, std::string_view remark) {
      return std::string(value) + "   " + std::string(remark) + "\n";
    };
    return record(weight_file, weight_remark) + record(dataset_file, dataset_remark) +
           record(results_file, results_remark) + record(std::to_string(inputs), inputs_remark) +
           record(std::to_string(hidden), hidden_remark) + record(std::to_string(outputs), outputs_remark) +
           record(std::to_string(datasets), datasets_remark);
  }

  // The console up to the connections: prompt, hint, the three name echoes
  // and the results line.
  std::string console_before_connections() const {
    return prompt_records() + text_echo(weight_file, weight_remark) + text_echo(dataset_file, dataset_remark) +
           text_echo(results_file, results_remark) + results_line(results_file);
  }

  // The console up to the first dataset: everything above and the four count echoes.
  std::string console_before_datasets() const {
    return console_before_connections() + count_echo(inputs, inputs_remark) + count_echo(hidden, hidden_remark) +
           count_echo(outputs, outputs_remark) + count_echo(datasets, datasets_remark);
  }
};

// List-directed single fields (15 columns) of the values the tests use,
// worked out by hand from the real form: zero in exponent form, otherwise
// 7 significant digits in F11.(7-k) and 4 blanks.
inline const std::string zero_field = "  0.0000000E+00";
inline const std::string one_field = "   1.000000    ";
inline const std::string five_field = "   5.000000    ";
inline const std::string hundred_field = "   100.0000    ";
inline const std::string minus_hundred_field = "  -100.0000    ";

// The system's own description of "file not found", the first line of a
// report of a missing file.
inline std::string missing_file_line() { return std::string("forrtl: ") + std::strerror(ENOENT) + "\n"; }

}  // namespace vosmerk_test
