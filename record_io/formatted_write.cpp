/*
 * Turns a format and a list of items into records on a unit, by one of two routes. One walks the
 * format node by node against a cursor over the items; the other follows a plan, made for scalar
 * items, that already gives every record's columns. Both hold the unit's statement throughout,
 * build text in the unit's one output record and share the same field conversion. A route that
 * succeeds ends its last record before it returns.
 */
#include "record_io/formatted_write.h"

#include <new>

#include "record_io/detail/format_walk.h"
#include "record_io/detail/number_format.h"
#include "record_io/detail/output_record.h"
#include "record_io/detail/unit_table.h"

namespace record_io {

using detail::descriptor_takes;
using detail::FormatWalk;
using detail::OutputRecord;
using detail::put_exponent;
using detail::put_fixed;
using detail::put_integer;
using detail::Unit;
using detail::units;
using detail::UnitTable;

namespace {

// Walks the elements of the item list in order; empty runs give nothing.
class ItemCursor {
 public:
  explicit ItemCursor(std::span<const OutItem> items) : items_(items) { settle(); }
  bool done() const { return item_ == items_.size(); }
  const OutItem& item() const { return items_[item_]; }
  std::size_t element() const { return element_; }
  void advance() {
    ++element_;
    settle();
  }

 private:
  // Keeps the cursor either done or on an element that exists: with runs of 0 and 2 elements it
  // starts at item 1, element 0, and is done after two advances.
  void settle() {
    while (item_ < items_.size() && element_ >= items_[item_].count) {
      ++item_;
      element_ = 0;
    }
  }
  std::span<const OutItem> items_;
  std::size_t item_ = 0;
  std::size_t element_ = 0;
};

double real_value(const OutItem& item, std::size_t element) {
  return item.kind == ItemKind::single ? static_cast<double>(item.single_at(element)) : item.double_at(element);
}

// The item's field under the data descriptor, in `width` columns at `out`.
void convert(char* out, char descriptor, int width, int digits, const OutItem& item, std::size_t element) {
  switch (descriptor) {
    case 'I': put_integer(out, width, item.integer_at(element)); break;
    case 'F': put_fixed(out, width, digits, real_value(item, element)); break;
    case 'E': put_exponent(out, width, digits, real_value(item, element)); break;
    default: {
      // Aw: right-justified when w exceeds the text, else its first w characters.
      const auto columns = static_cast<std::size_t>(width);
      // Only the text's own characters are copied, so the columns to its left keep what `out`
      // held: ABC under A5 fills columns 3 to 5, and under A2 it gives AB.
      std::string_view text = item.text_at(element);
      if (text.size() < columns)
        text.copy(out + (columns - text.size()), text.size());
      else
        text.copy(out, columns);
    }
  }
}

// One formatted write statement on one unit.
class FormatRun {
 public:
  FormatRun(Unit& unit, const Format& format, std::span<const OutItem> items)
      : unit_(unit), format_(format), cursor_(items), record_(unit.record()) {
    record_.clear();
  }

  void perform() {
    FormatWalk walk(format_);
    for (;;) {
      const FormatNode* node = walk.next();
      if (node == nullptr) {
        if (cursor_.done()) break;
        // Reverting to a part without a data descriptor would loop for ever.
        if (!format_.reversion_has_data_descriptor()) unit_.fail(ErrorNumber::infinite_format_loop);
        // Items outlast the format, so each pass makes its own record: (2X,F7.5) with three items
        // writes three.
        end_record();
        walk.revert();
        continue;
      }
      switch (node->kind) {
        case FormatNode::Kind::literal: record_.put(node->text); break;
        case FormatNode::Kind::skip: record_.skip(static_cast<std::size_t>(node->width)); break;
        case FormatNode::Kind::slash: end_record(); break;
        case FormatNode::Kind::data:
          // A data descriptor with no item left ends the write, but what stands before it is
          // already placed: (I3,"B",I3) with one item still writes the B.
          if (cursor_.done()) {
            end_record();
            return;
          }
          if (!descriptor_takes(node->descriptor, cursor_.item().kind)) unit_.fail(ErrorNumber::format_type_mismatch);
          convert(record_.field(static_cast<std::size_t>(node->width)), node->descriptor, node->width, node->digits,
                  cursor_.item(), cursor_.element());
          cursor_.advance();
          break;
        default: break;  // the walk enters and repeats the groups
      }
    }
    end_record();
  }

 private:
  void end_record() { unit_.end_record(); }

  Unit& unit_;
  const Format& format_;
  ItemCursor cursor_;
  OutputRecord& record_;
};

// The records of a plan, each built blank to its length, its literals and
// fields put in their columns.
void perform_plan(Unit& unit, const Format& format, const detail::RecordPlan& plan, std::span<const OutItem> items) {
  OutputRecord& record = unit.record();
  record.clear();
  char* columns = nullptr;
  for (const detail::PlanStep& step : plan.steps()) {
    switch (step.kind) {
      case detail::PlanStep::Kind::record:
        // A record step closes the record before it; null marks that none is open yet. `columns`
        // is renewed at each one because the steps after it count from their own record's start.
        if (columns != nullptr) unit.end_record();
        columns = record.field(step.columns);
        break;
      case detail::PlanStep::Kind::text: {
        const std::string_view text = format.nodes()[step.index].text;
        text.copy(columns + step.column, text.size());
        break;
      }
      case detail::PlanStep::Kind::field:
        // Element 0 is enough because plans are made only for scalar items; `column` is the
        // offset, `columns` the width.
        convert(columns + step.column, step.descriptor, step.columns, step.digits, items[step.index], 0);
        break;
    }
  }
  // No record step follows the last record, so it is ended here.
  unit.end_record();
}

}  // namespace

void detail::write_planned_items(int unit, const Format& format, const RecordPlan& plan,
                                 std::span<const OutItem> items) {
  // Declared outside the try block so that the unit is still held when the handler reports on it.
  UnitTable::Statement statement = units().begin_statement(unit);
  try {
    perform_plan(statement.unit(), format, plan, items);
  } catch (const std::bad_alloc&) {
    statement.unit().fail(ErrorNumber::record_overflow);
  }
}

void detail::write_formatted_items(int unit, const Format& format, std::span<const OutItem> items) {
  UnitTable::Statement statement = units().begin_statement(unit);
  try {
    FormatRun(statement.unit(), format, items).perform();
  } catch (const std::bad_alloc&) {
    statement.unit().fail(ErrorNumber::record_overflow);
  }
}

}  // namespace record_io
