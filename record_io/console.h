#pragma once

namespace record_io {

// The console units: the keyboard (or the file FORT5 names) and the screen
// (or the file FORT6 names), connected on their first use.
inline constexpr int console_input = 5;
inline constexpr int console_output = 6;

}  // namespace record_io
