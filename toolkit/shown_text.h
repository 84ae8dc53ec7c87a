#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How a message shows a text that came from a user's file or command line.
// Such a text may hold anything: control characters, a byte order mark,
// bytes that are no UTF-8, a line of 50 MB. A message shows every byte that
// would not show, or would look like a blank or nothing, by its escape, and
// never raw:
//   \t \r \n           a tab, a carriage return, a line feed
//   \x01 \x7f \xff     any other control character or DEL, and a byte that
//                      is no part of a UTF-8 character
//   \ufeff \u00a0      a byte order mark, a no-break space, and the other
//                      characters that show as a blank or as nothing
// Every other character, letters of any script included, shows as it is.
namespace toolkit {

// A text longer than this many characters is shortened: its first
// `shown_head` characters, "...", its last `shown_tail`, and its length.
inline constexpr std::size_t longest_shown = 60;
inline constexpr std::size_t shown_head = 40;
inline constexpr std::size_t shown_tail = 16;

// The text with every such character by its escape; never shortened (for
// the file names that lead a message, which an editor must find).
std::string visible(std::string_view text);

// In apostrophes, as a message echoes a value or a name: 'P.Pat', and a long
// one shortened: '0.1 0.2 0.3 ...' (50000000 characters).
std::string echoed(std::string_view text);

// A name from a user's file, as a message names a column or a class by it:
// as echoed, without the apostrophes when it is whole.
std::string name_shown(std::string_view name);

// The columns a shown text takes on a terminal, for lining texts up: a
// character takes one, a wide East Asian one two, a combining mark none.
std::size_t shown_width(std::string_view shown);

}  // namespace toolkit
