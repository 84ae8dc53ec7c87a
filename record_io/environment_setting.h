#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace record_io {

// Settings of the environment that change how a program works but no byte
// it reads or writes and no exit status: a count of threads, say. A program
// reads each once, at its start. An unset or empty setting leaves the
// program's own choice; a value that the setting does not take is named in
// one line through the reports' error stream (FORT0 applies), and the
// program's own choice holds. A value the setting takes adds no byte
// anywhere.
//
// One setting is a limit instead, and does change bytes and the exit
// status: Quendar's sweep limit QV_SWEEP_LIMIT ends a run that has not
// converged by then as a stop ends it, with a status of its own. Unset,
// empty or ignored, it too changes nothing.

// The text of the environment variable `name`; none where it is unset or
// empty.
std::optional<std::string> setting_text(const char* name);

// The line that names a value a setting does not take, without its line
// end: "<program>: <name>='<value>' ignored", the value cut to 20
// characters and every control character in it shown as '?', so that the
// report stays one line.
std::string ignored_setting_line(std::string_view program, std::string_view name, std::string_view value);

// Writes that line, and its line end, through the reports' error stream.
void report_ignored_setting(std::string_view program, std::string_view name, std::string_view value);

// The value of setting `name` as `decode` reads its text: `decode` gives
// the value, or none where the setting does not take the text, which is then
// reported as ignored. None where the setting is unset, empty or ignored.
template <typename Decode>
auto read_setting(std::string_view program, const char* name, Decode decode) -> decltype(decode(std::string_view{})) {
  std::optional<std::string> text = setting_text(name);
  if (!text) return std::nullopt;
  auto value = decode(std::string_view(*text));
  if (!value) report_ignored_setting(program, name, *text);
  return value;
}

// A count written in decimal digits only (no sign, no blanks); counts too
// large for a size are the largest size. None for any other text.
std::optional<std::size_t> decimal_count(std::string_view text);

}  // namespace record_io
