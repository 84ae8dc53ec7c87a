#include "toolkit/shown_text.h"

#include <cstdio>
#include <initializer_list>

namespace toolkit {
namespace {

// Characters that show as a blank, or as nothing, where a reader expects
// another: the C1 controls, the no-break and other wide or narrow spaces, the
// joiners and direction marks, the byte order mark, the variation selectors
// and the tags.
bool shows_as_blank_or_nothing(char32_t c) {
  struct Range {
    char32_t first, last;
  };
  static constexpr Range ranges[] = {
      {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},   {0x17B4, 0x17B5},
      {0x180B, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F}, {0x205F, 0x206F}, {0x3000, 0x3000},   {0x3164, 0x3164},
      {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFFB}, {0xE0000, 0xE0FFF},
  };
  for (const Range& range : ranges)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

std::string byte_escape(unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, "\\x%02x", byte);
  return text;
}

std::string character_escape(char32_t c) {
  char text[16];
  if (c <= 0xFFFF)
    std::snprintf(text, sizeof text, "\\u%04x", static_cast<unsigned>(c));
  else
    std::snprintf(text, sizeof text, "\\U%08x", static_cast<unsigned>(c));
  return text;
}

// One character of a text, or a byte that begins no whole, shortest UTF-8
// character (a stray byte): the bytes it takes.
struct Character {
  std::size_t size;
  char32_t code;  // for a character
  bool stray;
};

// The character that `text` (not empty) begins with.
Character first_character(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const Character stray{1, 0, true};
  if (lead < 0x80) return {1, lead, false};
  std::size_t size = 0;
  char32_t code = 0;
  char32_t least = 0;  // below this the character has a shorter form
  if ((lead & 0xE0) == 0xC0) {
    size = 2, code = lead & 0x1F, least = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    size = 3, code = lead & 0x0F, least = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    size = 4, code = lead & 0x07, least = 0x10000;
  } else {
    return stray;
  }
  if (text.size() < size) return stray;
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return stray;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return stray;
  return {size, code, false};
}

// How the character that `text` begins with is shown.
std::string shown(std::string_view text, Character c) {
  if (c.stray) return byte_escape(static_cast<unsigned char>(text[0]));
  switch (c.code) {
    case '\t': return "\\t";
    case '\r': return "\\r";
    case '\n': return "\\n";
    default: break;
  }
  if (c.code < 0x20 || c.code == 0x7F) return byte_escape(static_cast<unsigned char>(c.code));
  if (shows_as_blank_or_nothing(c.code)) return character_escape(c.code);
  return std::string(text.substr(0, c.size));
}

// The first `count` characters of `text`, shown.
std::string shown_from(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t n = 0; n < count && !text.empty(); ++n) {
    Character c = first_character(text);
    out += shown(text, c);
    text.remove_prefix(c.size);
  }
  return out;
}

std::size_t characters_in(std::string_view text) {
  std::size_t n = 0;
  for (; !text.empty(); ++n) text.remove_prefix(first_character(text).size);
  return n;
}

bool continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The last `count` characters of a text that has more, shown. Only its end
// is decoded: a byte that is no continuation byte always begins a character
// or is a stray byte, so decoding may start at the first such byte there.
std::string shown_end(std::string_view text, std::size_t count) {
  std::size_t start = text.size() > count * 4 + 3 ? text.size() - (count * 4 + 3) : 0;
  for (int skipped = 0; start > 0 && skipped < 3 && continuation_byte(text[start]); ++skipped) ++start;
  std::string_view end = text.substr(start);
  std::size_t skip = characters_in(end) - count;
  for (; skip > 0; --skip) end.remove_prefix(first_character(end).size);
  return shown_from(end, count);
}

struct Range {
  char32_t first, last;
};

bool within(char32_t c, std::initializer_list<Range> ranges) {
  for (const Range& range : ranges)
    if (c >= range.first && c <= range.last) return true;
  return false;
}

// East Asian wide and full-width characters: Hangul, the CJK blocks, the
// full-width forms and the pictographs that show wide.
bool wide(char32_t c) {
  return within(c, {{0x1100, 0x115F},
                    {0x2E80, 0x303E},
                    {0x3041, 0x33FF},
                    {0x3400, 0x4DBF},
                    {0x4E00, 0x9FFF},
                    {0xA000, 0xA4CF},
                    {0xA960, 0xA97F},
                    {0xAC00, 0xD7A3},
                    {0xF900, 0xFAFF},
                    {0xFE10, 0xFE19},
                    {0xFE30, 0xFE6F},
                    {0xFF00, 0xFF60},
                    {0xFFE0, 0xFFE6},
                    {0x1F300, 0x1F64F},
                    {0x1F900, 0x1F9FF},
                    {0x20000, 0x2FFFD},
                    {0x30000, 0x3FFFD}});
}

// The combining marks, which show on the character before them.
bool combining(char32_t c) {
  return within(c, {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE20, 0xFE2F}});
}

}  // namespace

std::size_t shown_width(std::string_view shown) {
  std::size_t columns = 0;
  while (!shown.empty()) {
    const Character c = first_character(shown);
    shown.remove_prefix(c.size);
    columns += c.stray ? 1 : wide(c.code) ? 2 : combining(c.code) ? 0 : 1;
  }
  return columns;
}

std::string visible(std::string_view text) { return shown_from(text, text.size()); }

std::string echoed(std::string_view text) {
  const std::size_t characters = characters_in(text);
  if (characters <= longest_shown) return "'" + visible(text) + "'";
  return "'" + shown_from(text, shown_head) + "..." + shown_end(text, shown_tail) + "' (" + std::to_string(characters) +
         " characters)";
}

std::string name_shown(std::string_view name) {
  std::string text = echoed(name);
  // A shortened one ends in its count of characters.
  return text.back() == '\'' ? text.substr(1, text.size() - 2) : text;
}

}  // namespace toolkit
