// Each CASE holds a write whose items do not fit its format; it must not
// compile. CASE 0 holds writes that fit and must compile, so that a failure
// here means the items.
#include <cstdint>
#include <span>

#include "record_io/formatted_write.h"

using record_io::Format;

constexpr Format integer{"(I5)"};
constexpr Format real{"(F6.2)"};
constexpr Format text{"(A5)"};
constexpr Format literals{R"fmt(("abc",2("-")))fmt"};
constexpr Format integer_then_literal_group{R"fmt((I2,("a")))fmt"};
constexpr Format integer_then_real_group{"(I2,(F6.2))"};

void writes(std::span<const float> row, std::span<const std::int32_t> integers) {
#if CASE == 0
  record_io::write_formatted(6, integer, std::int32_t{1});
  record_io::write_formatted(6, real, 1.0f);
  record_io::write_formatted(6, real, 1.0);
  record_io::write_formatted(6, text, "abc");
  record_io::write_formatted(6, literals);
  record_io::write_formatted(6, integer_then_real_group, 1, 1.0, 2.0f, 3.0);  // reverts to (F6.2)
  record_io::write_formatted(6, integer, integers, 2);
  record_io::write_formatted(6, real, row);
#elif CASE == 1
  record_io::write_formatted(6, integer, 1.0f);  // a single for I
#elif CASE == 2
  record_io::write_formatted(6, real, std::int32_t{1});  // an integer for F
#elif CASE == 3
  record_io::write_formatted(6, text, 1.0);  // a double for A
#elif CASE == 4
  record_io::write_formatted(6, literals, 1);  // no descriptor at all
#elif CASE == 5
  record_io::write_formatted(6, integer_then_literal_group, 1, 2);  // reverts to a group without one
#elif CASE == 6
  record_io::write_formatted(6, integer_then_real_group, 1, 1.0, 2);  // the reversion takes reals only
#elif CASE == 7
  record_io::write_formatted(6, integer, row);  // a row of singles, and only I
#elif CASE == 8
  record_io::write_formatted(6, integer, std::int64_t{1});  // not an item kind
#endif
}

int main() { return 0; }
