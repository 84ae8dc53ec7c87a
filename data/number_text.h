#pragma once

#include <string>

#include "check/number_text.h"

namespace data {

using check::approximately;
using check::shortest;
using check::with_digits;

// Fifteen significant digits: a value derived from the table's numbers,
// without the noise of the arithmetic's last digit (the range from 4.3 to
// 7.7 is 3.4, not 3.4000000000000004).
inline std::string derived(double value) { return with_digits(value, 15); }

}  // namespace data
