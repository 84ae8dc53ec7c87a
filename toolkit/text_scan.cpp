/*
 * Finds the word in a typed line that explains why a read went wrong. Two ways of splitting are
 * used: first_word() and decimal_comma_in() cut at blanks alone, while first_word_that() also cuts
 * at the value separator and stops at a slash. number_fault() sorts a number-like word by trying
 * the read's own conversion on it, and first_number_fault() and number_fault_words() build on its
 * answer. The returned views point into the caller's text, which must outlive them.
 */
#include "toolkit/text_scan.h"

#include "record_io/input_text.h"

namespace toolkit {
namespace {

using record_io::is_blank;
using record_io::is_digit;

// Digits, signs, one period and one exponent letter, as the read takes them.
bool written_as_number(std::string_view word) {
  // Counts characters without regard to their order, so 1-2 passes here and is left to the
  // conversion to refuse, while 1.2.3 fails for its second period.
  int periods = 0;
  int exponents = 0;
  for (char c : word) {
    if (is_digit(c) || record_io::is_sign(c)) continue;
    if (c == record_io::decimal_point) {
      ++periods;
    } else if (record_io::is_exponent_letter(c)) {
      ++exponents;
    } else {
      return false;
    }
  }
  return periods <= 1 && exponents <= 1;
}

// The first word of the line, split as the read splits values, for which
// `found` holds; empty when none does before the end or a slash.
template <typename Found>
std::string_view first_word_that(std::string_view line, Found found) {
  std::size_t at = 0;
  auto separator = [](char c) { return is_blank(c) || c == record_io::value_separator || c == record_io::input_end; };
  while (at < line.size()) {
    while (at < line.size() && separator(line[at])) {
      // In "1 / x" the x is never examined, because the read would not reach it.
      if (line[at] == record_io::input_end) return {};  // the read ends at a slash
      ++at;
    }
    std::size_t end = at;
    while (end < line.size() && !separator(line[end])) ++end;
    std::string_view word = line.substr(at, end - at);
    // Only separators were left before the end of the line.
    if (word.empty()) break;
    if (found(word)) return word;
    at = end;
  }
  return {};
}

}  // namespace

// An empty line counts as blank too, since the search finds nothing in it.
bool blank_line(std::string_view line) { return line.find_first_not_of(record_io::blanks) == std::string_view::npos; }

std::string_view first_word(std::string_view line) {
  std::size_t start = line.find_first_not_of(record_io::blanks);
  if (start == std::string_view::npos) return {};
  std::size_t end = line.find_first_of(record_io::blanks, start);
  return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

bool decimal_comma_word(std::string_view word) {
  // The sign goes first so that the positions below count digits alone: -12,75 becomes 12,75 with
  // its comma at 2.
  if (!word.empty() && record_io::is_sign(word.front())) word.remove_prefix(1);
  std::size_t comma = word.find(record_io::value_separator);
  // Refuses ,5 and 5, because a digit must stand on both sides.
  if (comma == std::string_view::npos || comma == 0 || comma + 1 >= word.size()) return false;
  // A second comma, as in 1,2,3, makes the word a list of values.
  if (word.find(record_io::value_separator, comma + 1) != std::string_view::npos) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (i != comma && !is_digit(word[i])) return false;
  return true;
}

std::string_view decimal_comma_in(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_blank(line[at])) ++at;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end])) ++end;
    // Commas stay inside the word here; cutting at them would turn 0,5 into 0 and 5 and hide what
    // is looked for. Trailing blanks give an empty word, which is refused and ends the loop.
    std::string_view word = line.substr(at, end - at);
    if (decimal_comma_word(word)) return word;
    at = end;
  }
  return {};
}

std::string_view first_non_number(std::string_view line) {
  return first_word_that(line, [](std::string_view word) { return !written_as_number(word); });
}

NumberFault number_fault(std::string_view word, record_io::NumberItem item) {
  // `none` therefore has two meanings: the word is no number at all, or it converts well.
  if (!written_as_number(word) || record_io::converts(word, item)) return NumberFault::none;
  // With every digit a zero the value is 0, which fits every item: what
  // still fails is the form.
  std::string zeros(word);
  for (char& c : zeros)
    if (is_digit(c)) c = '0';
  // For a single item 1E99 becomes 0E00, which converts, so only the size was wrong. For an
  // integer 1-2 becomes 0-0, which still fails, so the sign is at fault.
  return record_io::converts(zeros, item) ? NumberFault::beyond_range : NumberFault::misplaced_sign;
}

std::string_view first_number_fault(std::string_view line, record_io::NumberItem item) {
  return first_word_that(line, [item](std::string_view word) { return number_fault(word, item) != NumberFault::none; });
}

std::string number_fault_words(std::string_view word, record_io::NumberItem item) {
  using record_io::NumberItem;
  // Expects a word that has a fault: any result other than a misplaced sign, `none` included, gets
  // the words for the range.
  if (number_fault(word, item) == NumberFault::misplaced_sign)
    return item == NumberItem::integer ? "is no whole number: a sign stands only at its start"
                                       : "is no number: a sign stands only at its start or before its exponent";
  switch (item) {
    case NumberItem::integer: return "lies beyond the range of a whole number, from -2147483648 to 2147483647";
    case NumberItem::single: return "lies beyond the range of a single value, from about -3.4E38 to 3.4E38";
    case NumberItem::double_precision: return "lies beyond the range of a double value, from about -1.8E308 to 1.8E308";
  }
  return {};
}

bool logical_word(std::string_view word) {
  // One leading period is skipped, so .TRUE. is judged by its T. A period alone leaves nothing and
  // is refused; letters after the first are not looked at.
  if (!word.empty() && word.front() == record_io::decimal_point) word.remove_prefix(1);
  return !word.empty() && record_io::is_logical_letter(word.front());
}

bool unclosed_quote(std::string_view line) {
  std::size_t start = line.find_first_not_of(record_io::blanks);
  if (start == std::string_view::npos) return false;
  char mark = line[start];
  if (!record_io::is_quote_mark(mark)) return false;
  for (std::size_t i = start + 1; i < line.size(); ++i) {
    if (line[i] != mark) continue;
    // In 'it''s' the two marks in the middle are passed over together and the last one closes the
    // quote. A mark that ends the line has no partner, so it closes too.
    if (i + 1 < line.size() && line[i + 1] == mark) {
      ++i;  // a doubled mark stands for one
      continue;
    }
    return false;
  }
  return true;
}

}  // namespace toolkit
