#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "check/program_reads.h"
#include "check/raw_file.h"
#include "network/file_names.h"
#include "network/parameter_records.h"
#include "toolkit/findings.h"
#include "toolkit/number_text.h"

namespace check {

using network::ParameterKind;

// One record of a parameter file: what its value is, and the value the
// program's read gave it.
struct RecordAsRead {
  std::string what;    // "Eta", "the pattern file name"
  std::string remark;  // a remark that would do, for the advice
  ParameterKind kind = ParameterKind::real;
  std::string value;
};

// The value of a file name record as the program will use it, quoted.
std::string name_value(const network::FileName& text);

// How a message shows the value a record's read gave its member.
inline std::string value_text(const network::FileName& name) { return name_value(name); }
inline std::string value_text(double value) { return toolkit::shortest(value); }
inline std::string value_text(std::int32_t count) { return std::to_string(count); }

// The records of a program's table with the values its reads gave them.
template <class Settings>
std::vector<RecordAsRead> records_as_read(std::span<const network::ParameterRecord<Settings>> table,
                                          Settings& settings) {
  std::vector<RecordAsRead> records;
  for (const network::ParameterRecord<Settings>& record : table)
    records.push_back({record.meaning, record.short_remark, record.kind(),
                       std::visit([&](auto member) { return value_text(member(settings)); }, record.member)});
  return records;
}

// Which program reads a parameter file, for the messages.
struct Reader {
  const char* program;  // "Quendar"
  const char* kind;     // "training"
};

// Explains what the program's reads of a parameter file did: a file that
// ends early, a last line without a line end, a blank line, a missing remark
// (with the value every later record then receives), a value that is no
// number, a decimal comma, a count with a fraction. True when every value is
// the one the file meant to give.
bool check_parameter_records(const std::string& file, const Reader& reader, const RawFile& raw,
                             const InspectedFile& inspected, const std::vector<RecordAsRead>& records,
                             toolkit::Findings& findings);

// Explains a file name record: a blank name, a name cut at 20 characters, an
// unquoted name cut at a slash or comma. True when the name is the one
// written.
bool check_name_record(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                       const RecordAsRead& record, const std::string& whole_value, toolkit::Findings& findings);

// A file a parameter record names that cannot be opened for reading: when
// the name holds a blank and was not quoted, says so.
void explain_missing_name(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                          const std::string& name, toolkit::Findings& findings, std::string message);

}  // namespace check
