/*
 * Writes a search's record as a heading and one tab-separated line per key, and reads it back. The
 * heading must match whole; after it the lines are taken by key, so their order does not matter.
 * Reading checks the form of the values but not their ranges, which space_fault in
 * search_space.cpp judges. A key added to the writer needs its branch in the reader, or the reader
 * refuses the whole record.
 */
#include "data/tune/search_record.h"

#include <charconv>
#include <cstdio>
#include <sstream>
#include <vector>

#include "toolkit/number_text.h"
#include "toolkit/tsv_text.h"

namespace data::tune {
namespace {

constexpr const char* heading = "qvdata tune\t1";

template <class Number>
bool number(std::string_view text, Number& out) {
  // from_chars skips no blanks and may stop early, so the end is compared as well: "3 " and "3x"
  // are refused.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The key comes first, then each value after a tab: alphas 0.5 and 0.9 make one line of three
// fields. An empty list leaves the key alone, which read_list takes as an empty list again.
template <class Number>
std::string list_line(const char* key, const std::vector<Number>& values) {
  std::string line = key;
  for (Number v : values) line += "\t" + toolkit::shortest(static_cast<double>(v));
  return line + "\n";
}

template <class Number>
bool read_list(const std::vector<std::string_view>& fields, std::vector<Number>& out) {
  // Field 0 is the key, so values begin at 1. Each is parsed straight into a new element; after a
  // failure the list holds a half-read entry, and the caller drops the record.
  for (std::size_t i = 1; i < fields.size(); ++i)
    if (!number(fields[i], out.emplace_back())) return false;
  return true;
}

}  // namespace

std::string search_record_text(const SearchRecord& record) {
  const SearchSpace& s = record.space;
  std::string text = std::string(heading) + "\n";
  text += list_line("hidden", s.hidden);
  text += list_line("eta", s.eta);
  text += list_line("alpha", s.alpha);
  text += "starts\t" + std::to_string(s.starts) + "\n";
  text += list_line("budgets", s.budgets);
  text += "patience\t" + std::to_string(s.patience) + "\n";
  text += "checkpoint\t" + std::to_string(s.checkpoint) + "\n";
  text += "factor\t" + std::to_string(s.factor) + "\n";
  // The two rules are stored as words and a given value as a number, so the reader tests for the
  // words before it tries a number.
  switch (s.tolerance.kind) {
    case ToleranceChoice::Kind::never: text += "tolerance\tnever\n"; break;
    case ToleranceChoice::Kind::value: text += "tolerance\t" + toolkit::shortest(s.tolerance.value) + "\n"; break;
    case ToleranceChoice::Kind::import_rule: text += "tolerance\timport\n"; break;
  }
  text += "validation\t" + toolkit::shortest(s.validation) + "\n";
  // Written as an integer, not through a double, so a seed above 2^53 keeps every digit.
  text += "seed\t" + std::to_string(s.seed) + "\n";
  char fingerprint[32];
  // Padded to 16 hex digits, the full width of 64 bits; the cast makes the argument match %llx.
  std::snprintf(fingerprint, sizeof fingerprint, "%016llx", static_cast<unsigned long long>(record.rows_fingerprint));
  text += std::string("rows\t") + fingerprint + "\n";
  return text;
}

std::optional<SearchRecord> read_search_record(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != heading) return std::nullopt;
  SearchRecord record;
  SearchSpace& s = record.space;
  while (std::getline(in, line)) {
    std::vector<std::string_view> f = toolkit::tsv_fields(line);
    const std::string_view key = f[0];
    const bool two = f.size() == 2;
    bool ok = true;
    if (key == "hidden")
      ok = read_list(f, s.hidden);
    else if (key == "eta")
      ok = read_list(f, s.eta);
    else if (key == "alpha")
      ok = read_list(f, s.alpha);
    else if (key == "starts")
      ok = two && number(f[1], s.starts);
    else if (key == "budgets")
      ok = read_list(f, s.budgets);
    else if (key == "patience")
      ok = two && number(f[1], s.patience);
    else if (key == "checkpoint")
      ok = two && number(f[1], s.checkpoint);
    else if (key == "factor")
      ok = two && number(f[1], s.factor);
    else if (key == "tolerance" && two && f[1] == "never")
      s.tolerance = {ToleranceChoice::Kind::never, -1.0};
    else if (key == "tolerance" && two && f[1] == "import")
      s.tolerance = {ToleranceChoice::Kind::import_rule, 0.0};
    else if (key == "tolerance") {
      // Also reached when the line has the wrong number of fields; two is then false and the
      // record is refused.
      s.tolerance.kind = ToleranceChoice::Kind::value;
      ok = two && number(f[1], s.tolerance.value);
    } else if (key == "validation")
      ok = two && number(f[1], s.validation);
    else if (key == "seed")
      ok = two && number(f[1], s.seed);
    else if (key == "rows") {
      unsigned long long v = 0;
      // Base 16 matches the writer, and the parse has to stop at the field's end, so trailing text
      // is refused.
      ok = two && std::from_chars(f[1].data(), f[1].data() + f[1].size(), v, 16).ptr == f[1].data() + f[1].size();
      record.rows_fingerprint = v;
    } else
      ok = false;
    // One bad line or unknown key drops the whole record, so no caller sees part of one.
    if (!ok) return std::nullopt;
  }
  return record;
}

}  // namespace data::tune
