/*
 * Lets a checker run the programs' own statements and get failures back as values. Journals form a
 * chain through one shared pointer to the innermost living one, while run_inspected turns a thrown
 * run-time error into a StatementFailure.
 */
#include "record_io/checker_reads.h"

#include "record_io/console.h"
#include "record_io/detail/number_parse.h"
#include "record_io/detail/read_log.h"
#include "record_io/detail/unit.h"
#include "record_io/detail/unit_table.h"

namespace record_io {

namespace detail {

// Returned by reference so that journals can replace the pointer; null means that no journal is
// alive.
ReadJournal*& active_read_journal() {
  static ReadJournal* journal = nullptr;
  return journal;
}

StatementFailure failure_of(const RunTimeError& error) {
  StatementFailure failure;
  failure.number = error.number();
  failure.words = std::string(error_words(error.number()));
  failure.report_line = report_line(error.severity(), failure.number, error.message());
  return failure;
}

}  // namespace detail

ReadJournal::ReadJournal() : outer_(detail::active_read_journal()) { detail::active_read_journal() = this; }

ReadJournal::ReadJournal(std::function<void(const InspectedRead&)> each) : ReadJournal() { each_ = std::move(each); }

// Reinstates the journal that was active at construction, so nested journals must end in reverse
// order of creation.
ReadJournal::~ReadJournal() { detail::active_read_journal() = outer_; }

void ReadJournal::log(InspectedRead read) {
  // With a callback the entry is handed on and reads() stays empty.
  if (each_)
    each_(read);
  else
    reads_.push_back(std::move(read));
}

std::optional<StatementFailure> connect_for_inspection(int unit, std::string_view file_name) {
  return run_inspected([&] { detail::units().connect_for_inspection(unit, file_name); });
}

// Only RunTimeError becomes a value; any other exception passes through to the caller.
std::optional<StatementFailure> run_inspected(const std::function<void()>& statements) {
  try {
    statements();
  } catch (const detail::RunTimeError& error) {
    return detail::failure_of(error);
  }
  return std::nullopt;
}

bool converts(std::string_view number, NumberItem item) {
  switch (item) {
    case NumberItem::integer: return detail::parse_integer(number).has_value();
    case NumberItem::single: return detail::parse_single(number).has_value();
    case NumberItem::double_precision: return detail::parse_double(number).has_value();
  }
  // Reached only when item holds none of the enumerators.
  return false;
}

void discard_console_output() { detail::units().connect(console_output, "/dev/null", ConnectStatus::old_file); }

std::string trimmed_file_name(std::string_view file_name) { return std::string(detail::trim_file_name(file_name)); }

std::string reported_path(std::string_view file_name) { return detail::full_path(detail::trim_file_name(file_name)); }

}  // namespace record_io
