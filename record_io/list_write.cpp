/*
 * Lays out the values of one list-directed write as records of at most 80 columns. Numbers take
 * fixed-width fields that never straddle two records, while a text is split only when it is too
 * long for a record of its own. A record ends only when the next value does not fit or the
 * statement finishes.
 */
#include "record_io/list_write.h"

#include <new>

#include "record_io/detail/number_format.h"
#include "record_io/detail/output_record.h"
#include "record_io/detail/unit_table.h"

namespace record_io {

using detail::list_double_width;
using detail::list_single_width;
using detail::OutputRecord;
using detail::put_integer;
using detail::put_list_double;
using detail::put_list_single;
using detail::Unit;
using detail::units;
using detail::UnitTable;

namespace {

constexpr std::size_t line_limit = 80;
constexpr std::size_t integer_width = 12;

// Lays out one list-directed write statement.
class ListLayout {
 public:
  explicit ListLayout(Unit& unit) : unit_(unit), record_(unit.record()) { record_.clear(); }

  void number_field(std::size_t width, auto&& convert) {
    // Six integers take 72 columns; a seventh needs 12 where 8 are left, so it opens the next
    // record.
    if (line_limit - record_.column() < width) end_record();
    convert(record_.field(width));
    record_start_ = false;
  }

  void text(std::string_view chars) {
    if (!record_start_ && chars.size() > line_limit - record_.column()) end_record();
    // A text that opens a record carries one blank in front.
    if (record_start_) record_.put(" ");
    // The leading blank leaves 79 columns, so a text of 100 characters becomes a blank and 79,
    // then a blank and 21.
    for (;;) {
      std::size_t room = line_limit - record_.column();
      if (chars.size() <= room) break;
      record_.put(chars.substr(0, room));
      chars.remove_prefix(room);
      end_record();
      record_.put(" ");
    }
    record_.put(chars);
    record_start_ = false;
  }

  // Runs even when there were no items, so an empty write still gives one record.
  void finish() { end_record(); }

 private:
  void end_record() {
    unit_.end_record();
    record_start_ = true;
  }

  Unit& unit_;
  OutputRecord& record_;
  bool record_start_ = true;
};

void place(ListLayout& layout, const OutItem& item) {
  for (std::size_t i = 0; i < item.count; ++i) {
    switch (item.kind) {
      case ItemKind::integer:
        layout.number_field(integer_width,
                            [&](char* out) { put_integer(out, static_cast<int>(integer_width), item.integer_at(i)); });
        break;
      case ItemKind::single:
        layout.number_field(list_single_width, [&](char* out) { put_list_single(out, item.single_at(i)); });
        break;
      case ItemKind::double_precision:
        layout.number_field(list_double_width, [&](char* out) { put_list_double(out, item.double_at(i)); });
        break;
      case ItemKind::text: layout.text(item.text_at(i)); break;
    }
  }
}

}  // namespace

void write_list(int unit, std::span<const OutItem> items) {
  // Made outside the try block, so that the unit is still held when the handler below fails it.
  UnitTable::Statement statement = units().begin_statement(unit);
  try {
    ListLayout layout(statement.unit());
    for (const OutItem& item : items) place(layout, item);
    layout.finish();
  } catch (const std::bad_alloc&) {
    statement.unit().fail(ErrorNumber::record_overflow);
  }
}

}  // namespace record_io
