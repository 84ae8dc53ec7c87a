#pragma once

#include <initializer_list>
#include <span>

#include "record_io/fixed_text.h"
#include "record_io/items.h"

namespace record_io {

// The free-form read: fills the items in order from the values of the
// unit's records, starting at the next record. Values left on the last
// record used are skipped.
void read_free(int unit, std::span<const InItem> items);
inline void read_free(int unit, std::initializer_list<InItem> items) {
  read_free(unit, std::span<const InItem>(items.begin(), items.size()));
}

// The formatted read (A20): the first 20 characters of the next record,
// blank-padded.
void read_a20(int unit, FixedText<20>& text);

}  // namespace record_io
