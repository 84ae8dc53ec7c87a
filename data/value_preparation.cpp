/*
 * Judges a table field and turns it into the values and texts the programs hold for it. A field
 * should pass fault first: the methods that need its number take the parsed result without
 * checking that there is one. Missing values are recognised before any parsing, since their marks
 * need not be numbers. Text columns are matched against the categories of the training rows,
 * numeric ones are parsed and, where scaling is on, scaled.
 */
#include "data/value_preparation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/number_field.h"
#include "toolkit/counted.h"
#include "toolkit/number_text.h"

namespace data {

FieldFault number_fault(std::string_view field, char decimal_mark) {
  std::optional<std::string> text = plain_number(field, decimal_mark);
  if (!text) return FieldFault::no_number;
  if (!fits_single(*text)) return FieldFault::beyond_single;
  return FieldFault::none;
}

std::string filled_in_words(std::size_t values) {
  return toolkit::counted(values, "missing input value") +
         " filled in (a number's by the training rows' mean, a text's as a category of its own)";
}

FieldFault ValuePreparation::fault(const Column& column, std::string_view field) const {
  // Filling must be on, and a numeric column must also have a fill of its own. A text column needs
  // none, as its missing value becomes a category or all zeros.
  if (missing(field))
    return missing_.fill && (column.text || column.has_fill()) ? FieldFault::none : FieldFault::missing;
  if (column.text) return FieldFault::none;
  if (FieldFault fault = number_fault(field, decimal_mark_); fault != FieldFault::none) return fault;
  if (!scaling_.scaled()) return FieldFault::none;
  const double value = number_value(*plain_number(field, decimal_mark_));
  // A number that fits a single may not fit once scaled. With a training range of 0 to 1e-10 and a
  // scale about one unit wide, 1e30 becomes about 1e40, while a single ends near 3.4e38.
  if (!std::isfinite(static_cast<float>(scaling_.written(column, value)))) return FieldFault::beyond_scaled_single;
  return FieldFault::none;
}

bool ValuePreparation::outside_training_range(const Column& column, std::string_view field) const {
  if (column.text || missing(field)) return false;
  const double value = number_value(*plain_number(field, decimal_mark_));
  // Compared unscaled, in the table's units; a value equal to either bound is inside.
  return value < column.low || value > column.high;
}

bool ValuePreparation::unseen(const Column& column, std::string_view field) const {
  if (!column.text) return false;
  if (missing(field)) return !column.missing_category;
  return std::find(column.categories.begin(), column.categories.end(), field) == column.categories.end();
}

void ValuePreparation::give(const Column& column, std::string_view field, const ValueOut& out) const {
  if (column.text) {
    const bool is_missing = missing(field);
    // The order of the categories fixes the order of the values, with the missing category last.
    // For categories a, b, c and a missing one, the field b gives 0 1 0 0 and a missing value 0 0
    // 0 1.
    for (const std::string& category : column.categories) {
      const float v = !is_missing && category == field ? 1.0f : 0.0f;
      out(v, toolkit::shortest(v));
    }
    if (column.missing_category) out(is_missing ? 1.0f : 0.0f, is_missing ? "1" : "0");
    return;
  }
  if (missing(field)) {
    // The mean as the record holds it, scaled as any value.
    const auto v = static_cast<float>(scaling_.written(column, column.fill));
    out(v, toolkit::shortest(v));
    return;
  }
  // The parsed text is used from here on, not the field, whose decimal mark strtof might not take.
  const std::string text = *plain_number(field, decimal_mark_);
  if (scaling_.scaled()) {
    const auto v = static_cast<float>(scaling_.written(column, number_value(text)));
    out(v, toolkit::shortest(v));
  } else {
    // As it stands: the programs read the table's own text.
    out(std::strtof(text.c_str(), nullptr), text);
  }
}

void ValuePreparation::add(const Column& column, std::string_view field, std::vector<WrittenValue>& values) const {
  // The text is copied because the view can point into a string local to give, which is gone once
  // give returns.
  give(column, field, [&](float value, std::string_view text) { values.push_back({value, std::string(text)}); });
}

}  // namespace data
