/*
 * Lends a blank string's buffer to the formatted write's own fixed-point routine; a non-positive
 * width gives empty text.
 */
#include "record_io/field_text.h"

#include <cstddef>

#include "record_io/detail/number_format.h"

namespace record_io {

std::string fixed_field_text(int width, int digits, double value) {
  if (width <= 0) return {};
  std::string text(static_cast<std::size_t>(width), ' ');
  detail::put_fixed(text.data(), width, digits, value);
  return text;
}

}  // namespace record_io
