#include "record_io/detail/value_scanner.h"

#include <array>
#include <cstring>
#include <optional>

#include "record_io/detail/number_parse.h"
#include "record_io/input_text.h"

namespace record_io::detail {
namespace {

// What a character means inside a number.
enum class NumberChar : std::uint8_t {
  other,  // no number holds it: a syntax error
  digit_or_sign,
  period,
  exponent_letter,
  value_end,  // blank, tab, comma, slash, right parenthesis
  asterisk,   // what stands before it is a repeat factor
};

constexpr std::array<NumberChar, 256> number_chars = [] {
  std::array<NumberChar, 256> table{};
  for (int i = 0; i < 256; ++i) {
    const char c = static_cast<char>(i);
    if (is_digit(c) || is_sign(c))
      table[static_cast<std::size_t>(i)] = NumberChar::digit_or_sign;
    else if (c == decimal_point)
      table[static_cast<std::size_t>(i)] = NumberChar::period;
    else if (is_exponent_letter(c))
      table[static_cast<std::size_t>(i)] = NumberChar::exponent_letter;
    else if (ends_number(c))
      table[static_cast<std::size_t>(i)] = NumberChar::value_end;
  }
  table['*'] = NumberChar::asterisk;
  return table;
}();

NumberChar number_char(char c) { return number_chars[static_cast<unsigned char>(c)]; }

// The end of a logical value's word.
bool ends_logical(char c) { return ends_number(c); }

ScannedValue make_value(ValueForm form, std::int32_t repeat = 1, std::string_view chars = {}, bool truth = false) {
  ScannedValue value;
  value.form = form;
  value.truth = truth;
  value.repeat = repeat;
  value.chars = chars;
  return value;
}

std::string_view span(const char* from, const char* to) { return {from, static_cast<std::size_t>(to - from)}; }

}  // namespace

ValueScanner::ValueScanner(Unit& unit) : unit_(unit) { next_record(); }

namespace {
// Thrown where the look-ahead of values_left_in_record would need the next record.
struct RecordEnd {};
}  // namespace

void ValueScanner::next_record() {
  if (within_record_) throw RecordEnd{};
  std::optional<std::string_view> record = unit_.read_record();
  if (!record) unit_.fail(ErrorNumber::end_of_file);
  next_ = record->data();
  end_ = next_ + record->size();
}

void ValueScanner::skip_blanks() {
  for (;;) {
    while (next_ != end_ && is_blank(*next_)) ++next_;
    if (next_ != end_) return;
    // A record break is one more separator.
    next_record();
  }
}

ScannedValue ValueScanner::next_value(bool for_text_item) {
  for (;;) {
    skip_blanks();
    const char c = *next_;
    if (c == ',') {
      ++next_;
      if (after_value_) {
        after_value_ = false;
        continue;
      }
      return {};
    }
    if (c == '/') {
      ++next_;
      return make_value(ValueForm::end_of_input);
    }
    after_value_ = true;
    if (is_quote_mark(c)) return delimited_text(1);
    if (for_text_item) return undelimited_text();
    if (logical_starts_here()) return logical(1);
    if (c == ')') unit_.fail(ErrorNumber::list_syntax_error);

    const char* start = next_;
    const char* stop = number_end(start);
    if (stop != end_ && *stop == '*') {
      std::int32_t repeat = repeat_count(span(start, stop));
      next_ = stop + 1;
      return value_after_repeat_factor(repeat);
    }
    next_ = stop;
    return make_value(ValueForm::number, 1, span(start, stop));
  }
}

std::size_t ValueScanner::values_left_in_record() {
  std::size_t count = 0;
  within_record_ = true;
  try {
    for (;;) {
      while (next_ != end_ && is_blank(*next_)) ++next_;
      if (next_ == end_) break;
      // Separators and null values: nothing to count.
      if (*next_ == ',') {
        ++next_;
        continue;
      }
      // Read as for a text item: every character starts some value there.
      ScannedValue value = next_value(true);
      if (value.form == ValueForm::end_of_input) break;
      if (value.form != ValueForm::null) count += static_cast<std::size_t>(value.repeat);
    }
  } catch (const RecordEnd&) {
    ++count;  // a delimited text that goes on past the record
  } catch (const RunTimeError&) {
    ++count;  // a value no form accepts is still a value left there
  }
  within_record_ = false;
  return count;
}

// The value after r*, read as for a numeric item whatever the item: a text
// value must be delimited here. Nothing, a blank or a comma means r nulls.
ScannedValue ValueScanner::value_after_repeat_factor(std::int32_t repeat) {
  const ScannedValue nulls = make_value(ValueForm::null, repeat);
  if (next_ == end_ || is_blank(*next_)) return nulls;
  const char c = *next_;
  if (c == ',') {
    ++next_;
    after_value_ = false;
    return nulls;
  }
  if (c == '/') {
    ++next_;
    return make_value(ValueForm::end_of_input);
  }
  if (is_quote_mark(c)) return delimited_text(repeat);
  if (logical_starts_here()) return logical(repeat);
  if (c == ')') unit_.fail(ErrorNumber::list_syntax_error);
  const char* start = next_;
  const char* stop = number_end(start);
  // A second repeat factor is no value form.
  if (stop != end_ && *stop == '*') unit_.fail(ErrorNumber::list_syntax_error);
  next_ = stop;
  return make_value(ValueForm::number, repeat, span(start, stop));
}

// The end of the number that starts at `from`: the next separator, asterisk
// or the end of the record. Only digits, signs, one period and one exponent
// letter may stand before it.
const char* ValueScanner::number_end(const char* from) const {
  bool period = false;
  bool exponent_letter = false;
  for (const char* p = from; p != end_; ++p) {
    switch (number_char(*p)) {
      case NumberChar::digit_or_sign: break;
      case NumberChar::period:
        if (period) unit_.fail(ErrorNumber::list_syntax_error);
        period = true;
        break;
      case NumberChar::exponent_letter:
        if (exponent_letter) unit_.fail(ErrorNumber::list_syntax_error);
        exponent_letter = true;
        break;
      case NumberChar::value_end:
      case NumberChar::asterisk: return p;
      case NumberChar::other: unit_.fail(ErrorNumber::list_syntax_error);
    }
  }
  return end_;
}

// r of r*c: an integer; a factor below 1 still supplies one value.
std::int32_t ValueScanner::repeat_count(std::string_view factor) const {
  if (factor.empty()) unit_.fail(ErrorNumber::list_syntax_error);
  std::optional<std::int32_t> count = parse_exact_integer(factor);
  if (!count) unit_.fail(ErrorNumber::input_conversion_error);
  return *count < 1 ? 1 : *count;
}

bool ValueScanner::logical_starts_here() const {
  if (is_logical_letter(*next_)) return true;
  return *next_ == '.' && end_ - next_ > 1 && is_logical_letter(next_[1]);
}

// Only the letter counts; the rest of the word is skipped.
ScannedValue ValueScanner::logical(std::int32_t repeat) {
  if (*next_ == '.') ++next_;
  const bool truth = *next_ == 'T' || *next_ == 't';
  while (next_ != end_ && !ends_logical(*next_)) ++next_;
  return make_value(ValueForm::logical, repeat, {}, truth);
}

// For a text item: digits directly followed by an asterisk are a repeat
// factor; anything else runs to the next blank, tab, comma, slash, NUL or
// the end of the record, and never goes on to the next record.
ScannedValue ValueScanner::undelimited_text() {
  const char* start = next_;
  const char* p = start;
  while (p != end_ && is_digit(*p)) ++p;
  if (p != start && p != end_ && *p == '*') {
    std::int32_t repeat = repeat_count(span(start, p));
    next_ = p + 1;
    return value_after_repeat_factor(repeat);
  }
  p = start + 1;  // the first character belongs to the value, whatever it is
  while (p != end_ && !ends_undelimited_text(*p)) ++p;
  const auto length = static_cast<std::size_t>(p - start);
  if (length > text_value_capacity) unit_.fail(ErrorNumber::list_syntax_error);
  next_ = p;
  return make_value(ValueForm::text, 1, {start, length});
}

// The text up to the next mark of the same kind that is not doubled; it
// goes on across record breaks, which add no character. A mark that ends a
// record closes the value: looking further would read the next record.
ScannedValue ValueScanner::delimited_text(std::int32_t repeat) {
  const char mark = *next_++;
  std::size_t length = 0;
  auto append = [&](const char* from, std::size_t count) {
    if (count == 0) return;
    if (count > text_value_capacity - length) unit_.fail(ErrorNumber::list_syntax_error);
    std::memcpy(text_ + length, from, count);
    length += count;
  };
  for (;;) {
    const auto left = static_cast<std::size_t>(end_ - next_);
    const char* found = left == 0 ? nullptr : static_cast<const char*>(std::memchr(next_, mark, left));
    if (found == nullptr) {
      append(next_, left);
      next_record();
      continue;
    }
    append(next_, static_cast<std::size_t>(found - next_));
    if (end_ - found > 1 && found[1] == mark) {
      append(found, 1);
      next_ = found + 2;
      continue;
    }
    next_ = found + 1;
    return make_value(ValueForm::text, repeat, {text_, length});
  }
}

}  // namespace record_io::detail
