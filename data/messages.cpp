/*
 * Collects a command's findings in the order they come and prints them one to a line. Repeats of a
 * fault are not stored as messages but counted in a map by kind, which points back to the first
 * message by its index; errors() and print() put the two together again. Messages are only ever
 * appended, which keeps those indexes valid.
 */
#include "data/messages.h"

#include <ostream>

namespace data {
namespace {

std::string formatted(const Message& message) {
  // Indexed by Severity, so the words must keep the order of its values.
  static constexpr const char* words[] = {"error", "warning", "note"};
  std::string text = check::visible(message.file);
  if (message.line > 0) text += ":" + std::to_string(message.line);
  return text + ": " + words[static_cast<int>(message.severity)] + ": " + message.text;
}

}  // namespace

void Messages::error(const std::string& file, std::size_t line, std::string text) {
  all_.push_back({file, line, Severity::error, std::move(text)});
}

void Messages::note(const std::string& file, std::size_t line, std::string text) {
  all_.push_back({file, line, Severity::note, std::move(text)});
}

void Messages::repeated_error(const std::string& kind, const std::string& file, std::size_t line, std::string text) {
  // The size before the push is the index that the new message gets in error() below.
  auto [seen, first] = repeats_.try_emplace(kind, Repeats{all_.size(), 0});
  if (!first) {
    ++seen->second.more;
    return;
  }
  error(file, line, std::move(text));
}

std::size_t Messages::errors() const {
  std::size_t n = 0;
  for (const Message& m : all_) n += m.severity == Severity::error ? 1 : 0;
  // Repeats count as errors too: a fault on 5 lines is one message with 4 more, and counts 5.
  for (const auto& [kind, repeats] : repeats_) n += repeats.more;
  return n;
}

void Messages::print(std::ostream& out) const {
  // The map is ordered by kind, not by message, so the counts are first laid out by message index.
  std::vector<std::size_t> more(all_.size(), 0);
  for (const auto& [kind, repeats] : repeats_) more[repeats.message] = repeats.more;
  for (std::size_t i = 0; i < all_.size(); ++i) {
    out << formatted(all_[i]) << '\n';
    if (more[i] > 0)
      out << formatted({all_[i].file, all_[i].line, Severity::note, "the same on " + counted(more[i], "more line")})
          << '\n';
  }
}

std::string counted(std::size_t n, const char* word) {
  const std::string w = word;
  return std::to_string(n) + " " + w + (n == 1 ? "" : w.ends_with('s') ? "es" : "s");
}

std::string name_shown(std::string_view name) {
  std::string text = echoed(name);
  // A shortened one ends in its count of characters.
  return text.back() == '\'' ? text.substr(1, text.size() - 2) : text;
}

}  // namespace data
