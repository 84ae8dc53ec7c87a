#include "data/shown_text.h"

#include <cstdio>

namespace qvdata {
namespace {

constexpr std::size_t longest_shown = 40;

// The bytes after the first of a UTF-8 character, which count as no
// character of their own.
bool continues_a_character(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string shown(std::string_view text) {
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (!continues_a_character(c) && characters++ == longest_shown) return out + "...";
    if (text.substr(i).starts_with("\xEF\xBB\xBF")) {
      out += "<BOM>";
      i += 2;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string quoted_shown(std::string_view text) { return "'" + shown(text) + "'"; }

}  // namespace qvdata
