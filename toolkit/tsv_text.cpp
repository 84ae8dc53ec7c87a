/*
 * Writes and reads tab-separated lines whose fields hold tabs, line ends and backslashes as
 * escapes. tsv_text() undoes tsv_field(); because an escaped field has no raw tab, tsv_fields()
 * can cut at each one. tsv_line() escapes nothing, so its fields must have passed through
 * tsv_field() where needed.
 */
#include "toolkit/tsv_text.h"

namespace toolkit {

std::string tsv_field(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::optional<std::string> tsv_text(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '\\') {
      out += field[i];
      continue;
    }
    // Steps onto the escape's letter; a backslash at the very end has none.
    if (++i == field.size()) return std::nullopt;
    switch (field[i]) {
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      default: return std::nullopt;
    }
  }
  return out;
}

std::string tsv_line(std::initializer_list<std::string> fields) {
  std::string line;
  for (const std::string& field : fields) {
    // Compares addresses, not contents, so an empty or repeated field still gets its tab.
    if (&field != fields.begin()) line += '\t';
    line += field;
  }
  return line + '\n';
}

std::vector<std::string_view> tsv_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    // Without a tab this takes all the rest, so an empty line gives one empty field.
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace toolkit
