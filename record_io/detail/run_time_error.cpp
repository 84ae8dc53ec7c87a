#include "record_io/detail/run_time_error.h"

#include <cstring>

namespace record_io::detail {
namespace {

// A report is one line of text: a control character of a file name (a line
// end, an escape sequence) would break it or reach the terminal, so it is
// shown as '?'.
char shown(char c) { return (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c; }

// Fills "%d" with the unit number and "%s" with the text, in the order they
// stand.
std::string fill(std::string_view pattern, int unit, std::string_view text) {
  std::string filled;
  filled.reserve(pattern.size() + text.size() + 12);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size()) {
      if (pattern[i + 1] == 'd') {
        filled += std::to_string(unit);
        ++i;
        continue;
      }
      if (pattern[i + 1] == 's') {
        for (char c : text) filled += shown(c);
        ++i;
        continue;
      }
    }
    filled += pattern[i];
  }
  return filled;
}

const char* severity_words(Severity severity) {
  switch (severity) {
    case Severity::info: return "forrtl: info";
    case Severity::error: return "forrtl: error";
    case Severity::severe: return "forrtl: severe";
  }
  return "forrtl: severe";
}

}  // namespace

RunTimeError::RunTimeError(ErrorNumber number, int unit, std::string file_name, int system_error)
    : number_(number),
      unit_(unit),
      file_name_(std::move(file_name)),
      system_error_(system_error),
      message_(fill(message_template(number), unit_, file_name_)) {}

RunTimeError::RunTimeError(ErrorNumber number) : number_(number), message_(message_template(number)) {}

std::uint32_t RunTimeError::code() const {
  return (static_cast<std::uint32_t>(severity()) << 30) | static_cast<std::uint32_t>(number_);
}

std::string report_line(Severity severity, int number, const std::string& message) {
  return std::string(severity_words(severity)) + " (" + std::to_string(number) + "): " + message;
}

std::string RunTimeError::report() const {
  std::string text;
  // A first line only for a cause of the layer's own or a failed system call.
  if (!cause_.empty()) {
    text += "forrtl: " + cause_ + "\n";
  } else if (system_error_ != 0) {
    text += std::string("forrtl: ") + std::strerror(system_error_) + "\n";
  }
  text += report_line(severity(), static_cast<int>(number_), message()) + "\n";
  return text;
}

std::string interrupt_report(std::string_view event_name) {
  constexpr ErrorNumber number = ErrorNumber::program_aborting;
  return report_line(severity_of(number), static_cast<int>(number), fill(message_template(number), 0, event_name)) +
         "\n";
}

}  // namespace record_io::detail
