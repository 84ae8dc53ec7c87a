#pragma once

#include <string>

namespace record_io {

// The characters the edit descriptor Fw.d puts into a record for a value,
// exactly as a formatted write does: for a tool that must show or compare a
// value as a program prints it, without writing a record.
std::string fixed_field_text(int width, int digits, double value);

}  // namespace record_io
