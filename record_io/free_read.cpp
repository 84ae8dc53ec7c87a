#include "record_io/free_read.h"

#include <exception>
#include <optional>

#include "record_io/detail/read_log.h"
#include "record_io/detail/unit_table.h"
#include "record_io/detail/value_assignment.h"
#include "record_io/detail/value_scanner.h"

namespace record_io {

using detail::assign_to_double;
using detail::assign_to_integer;
using detail::assign_to_single;
using detail::assign_to_text;
using detail::ScannedValue;
using detail::Unit;
using detail::units;
using detail::UnitTable;
using detail::ValueForm;
using detail::ValueScanner;

namespace {

// One free-form read statement: the scanner over its records and the value
// a repeat factor still owes to later items. A slash ends it early.
class FreeReadStatement {
 public:
  explicit FreeReadStatement(Unit& unit) : unit_(unit), scanner_(unit) {}

  // Fills the elements of one item in storage order; false once a slash
  // has ended the statement's input.
  bool fill(const InItem& item) {
    switch (item.kind) {
      case ItemKind::integer:
        return fill_each(item, false, [&](const ScannedValue& value, std::size_t i) {
          return assign_to_integer(value, static_cast<std::int32_t*>(item.data)[i]);
        });
      case ItemKind::single:
        return fill_each(item, false, [&](const ScannedValue& value, std::size_t i) {
          return assign_to_single(value, static_cast<float*>(item.data)[i]);
        });
      case ItemKind::double_precision:
        return fill_each(item, false, [&](const ScannedValue& value, std::size_t i) {
          return assign_to_double(value, static_cast<double*>(item.data)[i]);
        });
      case ItemKind::text:
        return fill_each(item, true, [&](const ScannedValue& value, std::size_t i) {
          char* chars = static_cast<char*>(item.data) + i * item.text_length;
          return assign_to_text(value, chars, item.text_length);
        });
    }
    return true;
  }

  // What the statement leaves unread on its last record.
  std::size_t values_left() {
    std::size_t owed = value_.form == ValueForm::null ? 0 : static_cast<std::size_t>(owed_);
    return owed + scanner_.values_left_in_record();
  }

 private:
  template <typename Assign>
  bool fill_each(const InItem& item, bool text_item, Assign assign) {
    for (std::size_t i = 0; i < item.count; ++i) {
      if (owed_ == 0) {
        value_ = scanner_.next_value(text_item);
        if (value_.form == ValueForm::end_of_input) return false;
        owed_ = value_.repeat;
      }
      --owed_;
      // Reported at once: the items before keep their new values.
      if (std::optional<ErrorNumber> error = assign(value_, i)) unit_.fail(*error);
    }
    return true;
  }

  Unit& unit_;
  ValueScanner scanner_;
  ScannedValue value_;
  std::int32_t owed_ = 0;  // items the current value still serves
};

// The same statement, logged for a check with the lines it used. The entry
// goes to the journal once the unit is no longer held, the failing one too.
void read_logged(int unit, std::span<const InItem> items, ReadJournal& journal) {
  InspectedRead entry;
  std::exception_ptr failure;
  {
    UnitTable::Statement statement = units().begin_statement(unit);
    Unit& input = statement.unit();
    entry.unit = input.number();
    entry.first_record = input.records_read() + 1;
    try {
      FreeReadStatement read(input);
      bool slash = false;
      for (const InItem& item : items) {
        if (!read.fill(item)) {
          slash = true;
          break;
        }
      }
      // After a slash the rest of the record is lost anyway.
      entry.values_left = slash ? 0 : read.values_left();
    } catch (const detail::RunTimeError& error) {
      entry.failure = detail::failure_of(error);
      failure = std::current_exception();
    }
    entry.last_record = input.records_read();
  }
  journal.log(std::move(entry));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

void read_free(int unit, std::span<const InItem> items) {
  if (ReadJournal* journal = detail::active_read_journal()) {
    read_logged(unit, items, *journal);
    return;
  }
  // Held to the end: the interrupt handler leaves a unit in transfer alone.
  UnitTable::Statement statement = units().begin_statement(unit);
  FreeReadStatement read(statement.unit());
  for (const InItem& item : items) {
    if (!read.fill(item)) return;
  }
}

void read_a20(int unit, FixedText<20>& text) {
  UnitTable::Statement statement = units().begin_statement(unit);
  Unit& input = statement.unit();
  std::optional<std::string_view> record = input.read_record();
  if (!record) input.fail(ErrorNumber::end_of_file);
  // Blanks, tabs and apostrophes are ordinary characters here.
  text = FixedText<20>(*record);
}

}  // namespace record_io
