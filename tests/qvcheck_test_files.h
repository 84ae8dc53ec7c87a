#pragma once

// Small sets of files for the checker's tests, and a way to run the checker
// on them: a training set (Q.Par, P.Pat) and a prediction set (V.Par, W.dat,
// D.dat) that are right as they stand, and edits that make one mistake each.

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "scratch_dir.h"

namespace check_test {

using Files = std::map<std::string, std::optional<std::string>>;  // nullopt: no such file

inline const std::string training_parameters =
    "P.Pat        'pattern file'\n"
    "Q.Rep        'report file'\n"
    "0.5          'Eta'\n"
    "0.9          'Alpha'\n"
    "2            'inputs'\n"
    "3            'hidden'\n"
    "3            'outputs'\n"
    "4            'patterns'\n"
    "0.005        'tolerance'\n";

inline const std::string patterns =
    "'XOR, AND and OR of two inputs'\n"
    "0 0    0 0 0\n"
    "0 1    1 0 1\n"
    "1 0    1 0 1\n"
    "1 1    0 1 1\n";

inline const std::string prediction_parameters =
    "W.dat        'weights'\n"
    "D.dat        'datasets'\n"
    "R.Res        'results'\n"
    "2            'inputs'\n"
    "3            'hidden'\n"
    "3            'outputs'\n"
    "2            'datasets'\n";

// The rows of a 2-3-3 network: three hidden rows of 2 values, three output
// rows of 3, the u1 row (3) and the u2 row (3).
inline const std::string weights =
    " 0.1 0.2\n"
    " 0.3 0.4\n"
    " 0.5 0.6\n"
    " 1 2 3\n"
    " 4 5 6\n"
    " 7 8 9\n"
    " 0.1 0.2 0.3\n"
    " 0.4 0.5 0.6\n";

inline const std::string datasets =
    "0 0   'both off'\n"
    "1 1   'both on'\n";

inline Files training_files() { return {{"Q.Par", training_parameters}, {"P.Pat", patterns}}; }
inline Files prediction_files() { return {{"V.Par", prediction_parameters}, {"W.dat", weights}, {"D.dat", datasets}}; }

// The set with some files replaced or added (nullopt: taken away).
inline Files with_changes(Files files, std::initializer_list<Files::value_type> changes) {
  for (const auto& [name, content] : changes) files[name] = content;
  return files;
}
inline Files training_with(std::initializer_list<Files::value_type> changes) {
  return with_changes(training_files(), changes);
}
inline Files prediction_with(std::initializer_list<Files::value_type> changes) {
  return with_changes(prediction_files(), changes);
}
inline Files training_with(const std::string& name, const std::optional<std::string>& content) {
  return training_with({{name, content}});
}
inline Files prediction_with(const std::string& name, const std::optional<std::string>& content) {
  return prediction_with({{name, content}});
}

// The text with line n (counting from 1) replaced.
inline std::string with_line(const std::string& text, std::size_t n, const std::string& line) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.at(n - 1) = line;
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

inline std::string without_line(const std::string& text, std::size_t n) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(n - 1));
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

inline std::string without_final_line_end(std::string text) {
  text.pop_back();
  return text;
}

inline void write_files(const test_support::ScratchDir& dir, const Files& files) {
  for (const auto& [name, content] : files)
    if (content) dir.write(name, *content);
}

// Every file of a directory with its contents.
inline std::map<std::string, std::string> snapshot(const test_support::ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = test_support::read_file(entry.path().string());
  return files;
}

inline test_support::Result run_qvcheck(const test_support::ScratchDir& dir,
                                        const std::vector<std::string>& arguments) {
  test_support::Options options(dir.path());
  return test_support::ProgramRun(QVCHECK_PATH, arguments, options).finish();
}

}  // namespace check_test
