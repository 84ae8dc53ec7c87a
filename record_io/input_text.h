#pragma once

#include <cstddef>
#include <string_view>

// How the reads see the text of a file: where its records end, and the
// characters to which the free-form read gives a meaning. A checker that
// explains what a read did looks at the text by the same rules.
namespace record_io {

// A record ends at a line feed; a carriage return directly before it is
// dropped, so files with CR LF and with LF alone read alike.
inline constexpr char record_end = '\n';
constexpr std::string_view without_carriage_return(std::string_view line) {
  return !line.empty() && line.back() == '\r' ? line.substr(0, line.size() - 1) : line;
}

// A record of the one character Ctrl-Z ends the file.
inline constexpr char end_of_file_mark = 26;
constexpr bool ends_the_file(std::string_view record) { return record.size() == 1 && record[0] == end_of_file_mark; }

// Blanks and tabs stand between values and are skipped.
inline constexpr std::string_view blanks = " \t";
constexpr bool is_blank(char c) { return c == ' ' || c == '\t'; }

// A comma separates values; a slash ends the values of a read statement.
inline constexpr char value_separator = ',';
inline constexpr char input_end = '/';

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_sign(char c) { return c == '+' || c == '-'; }
inline constexpr char decimal_point = '.';
constexpr bool is_exponent_letter(char c) {
  return c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
}

// A word that begins with one of these, after a period or not, is a
// logical value.
constexpr bool is_logical_letter(char c) { return c == 'T' || c == 't' || c == 'F' || c == 'f'; }

// A text value, delimited or not, holds at most this many characters.
inline constexpr std::size_t longest_text_value = 2049;

// A delimited text value stands between two of the same mark.
inline constexpr std::string_view quote_marks = "'\"";
constexpr bool is_quote_mark(char c) { return c == '\'' || c == '"'; }

// What ends a number, and a logical value's word: a blank, a tab, a comma,
// a slash or a right parenthesis.
constexpr bool ends_number(char c) { return is_blank(c) || c == value_separator || c == input_end || c == ')'; }

// What ends an undelimited text value, which never goes on to the next
// record: a blank, a tab, a comma, a slash or a NUL.
constexpr bool ends_undelimited_text(char c) {
  return is_blank(c) || c == value_separator || c == input_end || c == '\0';
}

}  // namespace record_io
