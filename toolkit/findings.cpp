/*
 * Gathers findings in one list, in the order they come, and prints them as lines. A repeated error
 * enters the list once; a map keeps its index there and the count of its repeats. Notes made from
 * that map join the list on closing, or are put in during printing without changing it.
 */
#include "toolkit/findings.h"

#include <algorithm>
#include <ostream>

#include "toolkit/counted.h"
#include "toolkit/shown_text.h"

namespace toolkit {

std::string finding_line(const Finding& finding) {
  static constexpr const char* words[] = {"error", "warning", "note"};
  std::string text = visible(finding.file);
  if (finding.line > 0) text += ":" + std::to_string(finding.line);
  return text + ": " + words[static_cast<int>(finding.severity)] + ": " + finding.text;
}

void Findings::error(const std::string& file, std::size_t line, std::string text) {
  all_.push_back({file, line, Severity::error, std::move(text)});
}

void Findings::warning(const std::string& file, std::size_t line, std::string text) {
  all_.push_back({file, line, Severity::warning, std::move(text)});
}

void Findings::note(const std::string& file, std::size_t line, std::string text) {
  all_.push_back({file, line, Severity::note, std::move(text)});
}

void Findings::repeated_error(const std::string& kind, const std::string& file, std::size_t line, std::string text) {
  // The index is taken before error() appends: with two findings held, a new kind starts as {2,
  // 0}, and its third occurrence brings `more` to 2.
  auto [seen, first] = open_.try_emplace(kind, Repeats{all_.size(), 0});
  if (!first) {
    ++seen->second.more;
    ++repeats_;
    return;
  }
  error(file, line, std::move(text));
}

Finding Findings::repeat_note(const Repeats& repeats) const {
  const Finding& first = all_[repeats.first];
  return {first.file, first.line, Severity::note, "the same on " + counted(repeats.more, "more line")};
}

void Findings::close_repeats() {
  for (const auto& [kind, repeats] : open_)
    if (repeats.more > 0) all_.push_back(repeat_note(repeats));
  // repeats_ is kept, so errors() still counts the repeats of closed kinds.
  open_.clear();
}

std::size_t Findings::said(Severity severity) const {
  return static_cast<std::size_t>(
      std::count_if(all_.begin(), all_.end(), [&](const Finding& f) { return f.severity == severity; }));
}

void Findings::print(std::ostream& out) const {
  // One slot for each finding, since the map runs in order of kind and not of index.
  std::vector<const Repeats*> notes(all_.size(), nullptr);
  for (const auto& [kind, repeats] : open_)
    if (repeats.more > 0) notes[repeats.first] = &repeats;
  for (std::size_t i = 0; i < all_.size(); ++i) {
    out << finding_line(all_[i]) << '\n';
    if (notes[i]) out << finding_line(repeat_note(*notes[i])) << '\n';
  }
}

}  // namespace toolkit
