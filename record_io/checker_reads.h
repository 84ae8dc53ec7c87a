#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record_io/error_table.h"

namespace record_io {

// A statement that failed, as a value: what would have ended a run, for a
// checker that goes on after it. The programs never see one.
struct StatementFailure {
  ErrorNumber number{};     // ErrorNumber::end_of_file, ...
  std::string words;        // the message without unit and file: "end-of-file during read"
  std::string report_line;  // the run-time error report's line, without its line end
};

// One free-form read statement as a checker sees it.
struct InspectedRead {
  int unit = 0;
  std::int64_t first_record = 0;  // the line it began with (one past the last line when none was left)
  std::int64_t last_record = 0;   // the line it ended in, or the last line read when it failed
  std::size_t values_left = 0;    // values after its last item on its last line, which are skipped
  std::optional<StatementFailure> failure;
};

// While a journal is alive, every free-form read statement is logged in it,
// in order, the failing one too. The programs never keep one, so their reads
// do exactly what they always did.
class ReadJournal {
 public:
  // Keeps every read.
  ReadJournal();
  // Keeps none, so that a long file is checked in bounded memory: hands each
  // read to `each` as its statement ends, the failing one before its
  // failure goes on. Its unit is no longer held then, so `each` may read
  // other units, with a journal of its own meanwhile.
  explicit ReadJournal(std::function<void(const InspectedRead&)> each);
  ~ReadJournal();
  ReadJournal(const ReadJournal&) = delete;
  ReadJournal& operator=(const ReadJournal&) = delete;

  const std::vector<InspectedRead>& reads() const { return reads_; }

  // Takes the entry of a statement that has ended (the free-form read's).
  void log(InspectedRead read);

 private:
  std::vector<InspectedRead> reads_;
  std::function<void(const InspectedRead&)> each_;
  ReadJournal* outer_;
};

// Connects a unit for a check: the same name rules and error table as a
// program's connection, but the file is opened for reading only and is never
// created, changed or locked. A failure comes back as a value.
std::optional<StatementFailure> connect_for_inspection(int unit, std::string_view file_name);

// Runs statements of the programs (their reading sequences) and gives back
// the failure that would have ended the run, instead of ending it. The units
// stay connected and the next statement goes on from where the failing one
// stopped.
std::optional<StatementFailure> run_inspected(const std::function<void()>& statements);

// The kinds of number item the programs read.
enum class NumberItem { integer, single, double_precision };

// Whether the free-form read puts a number, written as in a record (digits,
// signs, a period, an exponent letter), into an item of the kind, by the
// programs' own conversion: false is their "input conversion error".
bool converts(std::string_view number, NumberItem item);

// The programs' console output (their echoes and reminders) is no part of a
// check: from now on unit 6 writes nowhere.
void discard_console_output();

// The name a connection opens for a file name text: without its leading and
// trailing blanks.
std::string trimmed_file_name(std::string_view file_name);

// The full path a unit reports for a file name: trimmed, made absolute
// against the working directory.
std::string reported_path(std::string_view file_name);

}  // namespace record_io
