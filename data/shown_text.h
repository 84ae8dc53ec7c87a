#pragma once

#include <string>
#include <string_view>

namespace qvdata {

// A field or name as a message shows it: at most 40 characters, longer
// ones cut with "...", and control characters and a byte order mark
// written visibly (\t, \x01, <BOM>), never raw.
std::string shown(std::string_view text);

// The same between apostrophes.
std::string quoted_shown(std::string_view text);

}  // namespace qvdata
