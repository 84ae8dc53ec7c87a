#pragma once

#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/program_reads.h"
#include "check/raw_file.h"
#include "record_io/fixed_text.h"

namespace qvcheck {

enum class ValueKind { name, real, count };

// One record of a parameter file: what its value is, and the value the
// program's read gave it (empty when the read never came to it).
struct ParameterRecord {
  std::string what;    // "Eta", "the pattern file name"
  std::string remark;  // a remark that would do, for the advice
  ValueKind kind = ValueKind::real;
  std::string value;
};

// The value of a file name record as the program will use it, quoted.
std::string name_value(const record_io::FixedText<20>& text);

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
                             const InspectedFile& inspected, const std::vector<ParameterRecord>& records,
                             Diagnostics& diagnostics);

// Explains a file name record: a blank name, a name cut at 20 characters, an
// unquoted name cut at a slash or comma. True when the name is the one
// written.
bool check_name_record(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                       const ParameterRecord& record, const std::string& whole_value, Diagnostics& diagnostics);

// A file a parameter record names that cannot be opened for reading: when
// the name holds a blank and was not quoted, says so.
void explain_missing_name(const std::string& file, const Reader& reader, const RawFile& raw, std::size_t line,
                          const std::string& name, Diagnostics& diagnostics, std::string message);

}  // namespace qvcheck
