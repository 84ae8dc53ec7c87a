#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "check/diagnostics.h"
#include "check/program_reads.h"
#include "check/raw_file.h"

namespace qvcheck {

// What one read of a pattern or dataset file takes, for the messages.
struct RowLayout {
  std::string file;           // the file as the parameter file names it
  const char* program;        // "Quendar"
  const char* row;            // "pattern", "dataset"
  std::size_t values = 0;     // values each row needs
  std::string needs;          // "2 inputs, then 3 targets"
  std::size_t first_read = 0;  // the index of the first row's read (after a title)
  std::size_t rows = 0;       // rows the parameter file asks for
  std::string count_advice;   // "set the number of patterns (line 8 of Quendar.Par)"
};

// Explains what the program's row reads did: the row the file ends in, a
// last line without a line end, a value that is no number, a decimal comma,
// values left over on a row's line, a row that runs short (and every later
// row out of line), and rows after the last one read. True when every row
// got the values of its own line.
bool check_rows(const RowLayout& layout, const RawFile& raw, const std::vector<std::size_t>& line_values,
                const InspectedFile& inspected, Diagnostics& diagnostics);

// The values on lines `from` to `to`, counting from 1.
std::size_t values_on_lines(const std::vector<std::size_t>& line_values, std::size_t from, std::size_t to);

}  // namespace qvcheck
