#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace data {

// A plain decimal number in a table: a sign, digits with at most one decimal
// mark, and an exponent (e or E). Gives it in the form the programs' free-form
// read takes (a decimal point, an E), or nothing.
std::optional<std::string> plain_number(std::string_view field, char decimal_mark);

// Whether a field is a number with either decimal mark, as a header's names
// are not.
bool number_with_any_mark(std::string_view field);

// The value of a plain number's text as a double; infinite beyond the range.
double number_value(const std::string& text);

// Whether the programs' own conversion takes the text into a single: a
// larger value is their "input conversion error".
bool fits_single(const std::string& text);

}  // namespace data
