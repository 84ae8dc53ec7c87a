/*
 * Turns a table field into a number's text with a decimal point and a capital E, and turns such
 * text into a double. Callers first pass a field through plain_number, whose result the later
 * conversions expect.
 */
#include "data/number_field.h"

#include <charconv>
#include <cstdlib>

#include "record_io/checker_reads.h"

namespace data {

// With a comma as the mark, "-1,5e3" gives "-1.5E3". Digits may be missing on one side of the
// mark, so ".5" and "5." pass, but "." and "1e" do not.
std::optional<std::string> plain_number(std::string_view field, char decimal_mark) {
  std::string text;
  std::size_t i = 0;
  auto digits = [&] {
    std::size_t start = i;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') text += field[i++];
    return i - start;
  };
  if (i < field.size() && (field[i] == '+' || field[i] == '-')) text += field[i++];
  std::size_t before = digits();
  std::size_t after = 0;
  if (i < field.size() && field[i] == decimal_mark) {
    text += '.';
    ++i;
    after = digits();
  }
  if (before + after == 0) return std::nullopt;
  if (i < field.size() && (field[i] == 'e' || field[i] == 'E')) {
    text += 'E';
    ++i;
    if (i < field.size() && (field[i] == '+' || field[i] == '-')) text += field[i++];
    if (digits() == 0) return std::nullopt;
  }
  if (i != field.size()) return std::nullopt;
  return text;
}

bool number_with_any_mark(std::string_view field) {
  return plain_number(field, '.').has_value() || plain_number(field, ',').has_value();
}

double number_value(const std::string& text) {
  double value = 0;
  // from_chars takes no leading plus, which plain_number keeps, so "+5" also goes to strtod below
  // and gives 5.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Beyond the range, strtod's infinity.
  if (error != std::errc() || end != text.data() + text.size()) return std::strtod(text.c_str(), nullptr);
  return value;
}

bool fits_single(const std::string& text) { return record_io::converts(text, record_io::NumberItem::single); }

}  // namespace data
