#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record_io/detail/unit.h"
#include "record_io/input_text.h"

namespace record_io::detail {

// The forms a value of the free-form read can take.
enum class ValueForm : std::uint8_t {
  null,          // no value: the item keeps what it held
  number,        // `chars` holds the number's characters, not yet converted
  logical,       // `truth`
  text,          // `chars` holds the text value
  end_of_input,  // a slash: this and every later item stay unchanged
};

// One value found in the records, with the number of items it serves.
struct ScannedValue {
  ValueForm form = ValueForm::null;
  bool truth = false;
  std::int32_t repeat = 1;  // r of a repeat factor r*c or r*; at least 1
  // Valid until the scanner reads another record or another text value.
  std::string_view chars;
};

// The longest text value, delimited or not.
constexpr std::size_t text_value_capacity = longest_text_value;

// Splits the records of one free-form read statement into values: blanks,
// tabs and record breaks between them, the comma rules, repeat factors,
// slashes and the text forms. It reads a record only while it seeks a value
// or a delimited text goes on, so the statement ends on the last record it
// used.
class ValueScanner {
 public:
  // Begins the statement with the unit's next record; fails with
  // "end-of-file during read" when there is none.
  explicit ValueScanner(Unit& unit);

  // The next value, for an item of text kind or of a numeric kind. Fails
  // with the unit's error when the records hold no acceptable value.
  ScannedValue next_value(bool for_text_item);

  // For a check: the values still on the current record after the
  // statement's last item, up to a slash; null values do not count. It never
  // reads another record, so what the next statement reads stays the same.
  std::size_t values_left_in_record();

 private:
  void skip_blanks();
  void next_record();
  ScannedValue value_after_repeat_factor(std::int32_t repeat);
  ScannedValue undelimited_text();
  ScannedValue delimited_text(std::int32_t repeat);
  ScannedValue logical(std::int32_t repeat);
  const char* number_end(const char* from) const;
  std::int32_t repeat_count(std::string_view factor) const;
  bool logical_starts_here() const;

  Unit& unit_;
  const char* next_ = nullptr;  // the next character of the current record
  const char* end_ = nullptr;   // the end of the current record
  // A value, or a repeat factor's nulls, came last: a comma now separates.
  bool after_value_ = false;
  bool within_record_ = false;      // set while values_left_in_record looks ahead
  char text_[text_value_capacity];  // a delimited text value, marks undoubled
};

}  // namespace record_io::detail
