#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Tab-separated lines, as NAME.qvdata and `qvdata score --format tsv` write
// them: fields joined by tabs, each line ending in a line feed. A field holds
// a tab, a line end and a backslash as \t, \n, \r and \\.
namespace toolkit {

// A text as a field holds it.
std::string tsv_field(std::string_view text);

// The text a field holds, or nothing when a backslash begins no such escape.
std::optional<std::string> tsv_text(std::string_view field);

// One line of fields, already as fields hold them, with its line end.
std::string tsv_line(std::initializer_list<std::string> fields);

// The fields of a line without its line end.
std::vector<std::string_view> tsv_fields(std::string_view line);

}  // namespace toolkit
