#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "check/raw_file.h"
#include "network/network_shape.h"
#include "toolkit/findings.h"
#include "toolkit/store_size.h"

namespace check {

// The memory a run's stores are held against: what the machine can give a
// run now, as the programs measure it, or the figure of --memory.
using toolkit::UsableMemory;

// Which of the two a parameter file is: by its third record, Eta (a number)
// or the results file name; else by its count of records, nine or seven.
bool looks_like_training_file(const std::string& parameter_file);

// Whether two names lead to the same file, as the programs would open them.
bool same_file(const std::string& a, const std::string& b);

// Why a run could not write a file it names, or nothing: a directory, a
// file that is there but read-only (the run connects it for reading only and its first
// record fails), or a missing one in a directory that is not there or where
// it cannot be created.
std::optional<std::string> unwritable(const std::string& name, const char* program);

// A FIFO gives what its writer sends, once, and only when a writer comes:
// a check that read it would wait for the writer and take from the run what
// it sends. For a FIFO, the words that say it is left unread; else nothing.
std::optional<std::string> left_unread(const std::string& name);

// A file that a check does not read to its end, told as an error of the
// file: a line longer than longest_line_checked, or a device that gives more
// than most_bytes_from_a_device. False when it reads the whole file.
bool beyond_what_is_checked(const std::string& file, const RawFile& raw, const char* program,
                            toolkit::Findings& findings);

// The stores of a run against the usable memory, as a finding of the file:
// toolkit::store_verdict's.
void check_store_size(const std::string& file, const char* program, const char* row, std::optional<std::size_t> need,
                      const UsableMemory& memory, toolkit::Findings& findings);

// Stores a check would fill, in values; beyond this the data files are
// not read.
constexpr std::size_t most_values_checked = 50'000'000;

// The inputs of rows as the program holds them: warns once (with the count
// of the rest) about a value beyond the logistic's useful range, and says
// what that does to the run.
class SaturationWatch {
 public:
  void look(float value, std::size_t input, std::size_t row, std::size_t line);
  void report(const std::string& file, const char* row_word, const std::string& consequence,
              toolkit::Findings& findings) const;

 private:
  std::size_t count_ = 0;
  float value_ = 0;
  std::size_t input_ = 0;
  std::size_t row_ = 0;
  std::size_t line_ = 0;
};

// The records of a parameter file that give the counts of a shape.
struct ShapeRecords {
  std::size_t inputs;
  std::size_t hidden;
  std::size_t outputs;
};

// Warnings about the counts of a shape: zero or below makes a loop run no time.
void check_shape_counts(const std::string& file, const char* program, network::NetworkShape shape, ShapeRecords records,
                        toolkit::Findings& findings);

}  // namespace check
