/*
 * Size arithmetic where a missing operand or an overflow yields no value, which nested calls pass
 * on.
 */
#include "record_io/checked_size.h"

namespace record_io {

std::optional<std::size_t> checked_product(std::optional<std::size_t> a, std::optional<std::size_t> b) {
  std::size_t product;
  if (!a || !b || __builtin_mul_overflow(*a, *b, &product)) return std::nullopt;
  return product;
}

std::optional<std::size_t> checked_sum(std::optional<std::size_t> a, std::optional<std::size_t> b) {
  std::size_t sum;
  if (!a || !b || __builtin_add_overflow(*a, *b, &sum)) return std::nullopt;
  return sum;
}

// A count of -3 gives 0; cast directly, it would become a huge size.
std::size_t count_or_zero(int count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

}  // namespace record_io
