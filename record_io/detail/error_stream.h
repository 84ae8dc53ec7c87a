#pragma once

#include <string>

namespace record_io::detail {

// Writes report lines to the standard error stream; the first report of the
// run reopens that stream on the file FORT0 names, in append mode.
void write_to_error_stream(const std::string& text);

}  // namespace record_io::detail
