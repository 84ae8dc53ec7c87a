#pragma once

#include <string>
#include <string_view>

#include "record_io/checker_reads.h"

// Looks at a line as its writer typed it, to explain what the programs' read
// made of it. What the programs read is always found by their own reads;
// these only name the cause.
namespace toolkit {

bool blank_line(std::string_view line);

// The first word of the line: from its first character that is no blank up
// to the next blank or tab.
std::string_view first_word(std::string_view line);

// A word of digits with one comma inside and a digit on each side, such as
// 0,5 or -12,75: a number written with a decimal comma.
bool decimal_comma_word(std::string_view word);

// The first word of the line that is a number written with a decimal comma,
// where blanks separate the values (so commas are no separators); empty when
// there is none.
std::string_view decimal_comma_in(std::string_view line);

// The first word of the line, split at blanks, tabs, commas and slashes,
// that is no number as the free-form read writes one; empty when there is
// none.
std::string_view first_non_number(std::string_view line);

// Why the free-form read stops with "input conversion error" at a word
// written as a number, for an item of the kind: its value lies beyond the
// item's range, or a sign stands where none may. None for a word that is
// no number at all.
enum class NumberFault { none, beyond_range, misplaced_sign };
NumberFault number_fault(std::string_view word, record_io::NumberItem item);

// The first word of the line, split at blanks, tabs, commas and slashes,
// that is written as a number and has a fault for an item of the kind;
// empty when there is none.
std::string_view first_number_fault(std::string_view line, record_io::NumberItem item);

// What a message says of a word with a fault, after the word: "lies beyond
// the range of a single value, from about -3.4E38 to 3.4E38".
std::string number_fault_words(std::string_view word, record_io::NumberItem item);

// A word that the free-form read takes as a logical value (T, .TRUE., f...).
bool logical_word(std::string_view word);

// A line whose first value opens a quote that the line does not close.
bool unclosed_quote(std::string_view line);

}  // namespace toolkit
