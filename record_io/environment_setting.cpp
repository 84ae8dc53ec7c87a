/*
 * Fetches settings from the environment and words the report on a refused one; read_setting in the
 * header joins these steps around the caller's decoder, a role decimal_count fits.
 */
#include "record_io/environment_setting.h"

#include <cstdlib>
#include <limits>

#include "record_io/detail/error_stream.h"

namespace record_io {

namespace {

// Characters of a value that the report shows.
constexpr std::size_t shown_characters = 20;

bool is_control(char c) {
  // Where char is signed, bytes from 0x80 up would compare as negative, and so below 0x20, without
  // this cast.
  const unsigned char byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::optional<std::string> setting_text(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

std::string ignored_setting_line(std::string_view program, std::string_view name, std::string_view value) {
  std::string shown(value.substr(0, shown_characters));
  for (char& c : shown)
    if (is_control(c)) c = '?';
  return std::string(program) + ": " + std::string(name) + "='" + shown + "' ignored";
}

void report_ignored_setting(std::string_view program, std::string_view name, std::string_view value) {
  detail::write_to_error_stream(ignored_setting_line(program, name, value) + "\n");
}

std::optional<std::size_t> decimal_count(std::string_view text) {
  if (text.empty()) return std::nullopt;
  constexpr std::size_t largest = std::numeric_limits<std::size_t>::max();
  std::size_t count = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::size_t digit = static_cast<std::size_t>(c - '0');
    // Dividing keeps the test itself from overflowing: were the largest size 255, count 25 and
    // digit 6 would compare 25 with 24 and give 255. Later digits leave it there, but a later
    // non-digit still gives none.
    count = count > (largest - digit) / 10 ? largest : count * 10 + digit;
  }
  return count;
}

}  // namespace record_io
