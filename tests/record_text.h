#pragma once

// The bytes the programs read and write, built from their parts: records,
// input lines, blank-padded texts and the reports of severe errors.

#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

namespace test_support {

// Each text followed by `end`.
inline std::string each_ended(std::initializer_list<std::string_view> texts, std::string_view end) {
  std::string bytes;
  for (std::string_view text : texts) {
    bytes += text;
    bytes += end;
  }
  return bytes;
}

// Records as the programs write them: each ends with CR LF.
inline std::string records(std::initializer_list<std::string_view> texts) { return each_ended(texts, "\r\n"); }

// Input records as a user writes them: each ends with LF.
inline std::string lines(std::initializer_list<std::string_view> texts) { return each_ended(texts, "\n"); }

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// `text` cut or blank-padded to n characters, as a text item of n characters holds it.
inline std::string padded(std::string_view text, std::size_t n) {
  std::string field(text.substr(0, n));
  field.resize(n, ' ');
  return field;
}

// The line that opens the report of a failed system call: the system's own
// description of the error code.
inline std::string system_error_line(int system_error) {
  return std::string("forrtl: ") + std::strerror(system_error) + "\n";
}

// The report of a severe error: the system error's line (none for 0), then
// the report line.
inline std::string severe_report(int system_error, int number, std::string_view message) {
  std::string text = system_error != 0 ? system_error_line(system_error) : "";
  text += "forrtl: severe (" + std::to_string(number) + "): " + std::string(message) + "\n";
  return text;
}

}  // namespace test_support
