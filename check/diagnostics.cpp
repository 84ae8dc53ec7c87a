/*
 * Collects findings in one list, in the order reported, and turns each into its printed line. The
 * reporting methods differ only in the severity they store, and counts are taken from the list
 * when asked, so no tally has to be kept in step.
 */
#include "check/diagnostics.h"

#include <algorithm>

#include "check/shown_text.h"

namespace check {

void Diagnostics::error(const std::string& file, std::size_t line, std::string message) {
  all_.push_back({file, line, Severity::error, std::move(message)});
}

void Diagnostics::warning(const std::string& file, std::size_t line, std::string message) {
  all_.push_back({file, line, Severity::warning, std::move(message)});
}

void Diagnostics::note(const std::string& file, std::size_t line, std::string message) {
  all_.push_back({file, line, Severity::note, std::move(message)});
}

std::size_t Diagnostics::count(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(all_.begin(), all_.end(), [&](const Diagnostic& d) { return d.severity == severity; }));
}

std::string format_diagnostic(const Diagnostic& diagnostic) {
  // Indexed by the value of Severity, so the order must follow its enumerators.
  static constexpr const char* words[] = {"error", "warning", "note"};
  std::string text = visible(diagnostic.file);
  if (diagnostic.line > 0) text += ":" + std::to_string(diagnostic.line);
  text += ": ";
  text += words[static_cast<int>(diagnostic.severity)];
  text += ": ";
  text += diagnostic.message;
  return text;
}

// Every n but 1 gets a plain "s", 0 included, so word needs a regular plural.
std::string counted(std::size_t n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

std::string quoted_words(record_io::ErrorNumber number) {
  return "\"" + std::string(record_io::error_words(number)) + "\"";
}

}  // namespace check
