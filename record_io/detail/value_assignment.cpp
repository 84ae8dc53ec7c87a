/*
 * Turns what ValueScanner found into the value of one item. The three numeric functions differ
 * only in the parser they hand to one shared switch, while text items have a switch of their own.
 * Errors come back as numbers instead of being raised here, and no state is kept between calls.
 */
#include "record_io/detail/value_assignment.h"

#include <algorithm>

#include "record_io/detail/number_parse.h"

namespace record_io::detail {
namespace {

// Integers and floating items alike: numbers by their rule, logical values
// as -1 and 0, text values never.
template <typename Target, typename Parse>
std::optional<ErrorNumber> assign_numeric(const ScannedValue& value, Target& target, Parse parse) {
  switch (value.form) {
    case ValueForm::number: {
      // The result stays apart from the target until it is known to exist, so characters that do
      // not convert leave the item as it was.
      auto converted = parse(value.chars);
      if (!converted) return ErrorNumber::input_conversion_error;
      target = *converted;
      return std::nullopt;
    }
    case ValueForm::logical: target = value.truth ? Target(-1) : Target(0); return std::nullopt;
    case ValueForm::text: return ErrorNumber::input_conversion_error;
    case ValueForm::null:
    case ValueForm::end_of_input: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ErrorNumber> assign_to_integer(const ScannedValue& value, std::int32_t& target) {
  return assign_numeric(value, target, parse_integer);
}

std::optional<ErrorNumber> assign_to_single(const ScannedValue& value, float& target) {
  return assign_numeric(value, target, parse_single);
}

std::optional<ErrorNumber> assign_to_double(const ScannedValue& value, double& target) {
  return assign_numeric(value, target, parse_double);
}

std::optional<ErrorNumber> assign_to_text(const ScannedValue& value, char* target, std::size_t length) {
  switch (value.form) {
    case ValueForm::text: {
      // With length 4, the value AB gives kept 2 and two blanks after it; ABCDEF gives kept 4 and
      // the fill writes nothing. No terminating NUL is stored.
      std::size_t kept = std::min(length, value.chars.size());
      std::copy_n(value.chars.data(), kept, target);
      std::fill(target + kept, target + length, ' ');
      return std::nullopt;
    }
    // Reachable only after a repeat factor, such as 3*5 or 2*T.
    case ValueForm::number:
    case ValueForm::logical: return ErrorNumber::list_syntax_error;
    case ValueForm::null:
    case ValueForm::end_of_input: return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace record_io::detail
